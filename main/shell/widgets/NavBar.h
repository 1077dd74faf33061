#pragma once

#include "common/core/WinColor.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;
class QScrollArea;
class QVBoxLayout;

namespace rudu::window {

// The group navigator: one header per group, stacked; the active group's pane
// opens below its header and hosts one content widget (the document list).
// Headers can be dragged to another place; the header under the pointer is
// highlighted (light yellow) and remembered as the hot group.
class NavBar : public QWidget
{
    Q_OBJECT

public:
    explicit NavBar(QWidget* parent = nullptr);

    int groupCount() const { return int(m_groups.size()); }
    // The number of group headers made and placed so far (the first ones at
    // once, the others soon after from the event loop).
    int builtHeaderCount() const { return m_built; }
    int addGroup(const QString& caption, int tag, const QIcon& icon = QIcon());
    void clearGroups();
    void moveGroup(int from, int to);

    QString caption(int index) const;
    void setCaption(int index, const QString& caption);
    int groupTag(int index) const;
    int indexOfTag(int tag) const;

    int activeIndex() const { return m_active; }
    // Makes the group active; activeGroupChanged follows when it changed.
    void setActiveIndex(int index);

    // The widget shown in the active group's pane.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // The navigator's own tag; the window uses 100 for silent group changes.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The group whose header is under the pointer, or -1.
    int hotGroup() const { return m_hot; }

    // Drags the header at `from` to the place `to`, as a drop does.
    void dragGroup(int from, int to);

    // The group headers' gradient; their texts are black or white, whichever reads better.
    void setSkinColours(WinColor start, WinColor stop);
    // The pane header's gradient (the header above the groups naming the active one).
    void setPaneHeaderColours(WinColor start, WinColor stop);
    QLabel* paneHeader() const { return m_paneHeader; }
    // The group's header (made now if it is not yet).
    QToolButton* header(int index) const;
    // The colour of the group headers' texts and of their pictures' outline.
    WinColor headerTextColour() const { return m_text; }

Q_SIGNALS:
    void activeGroupChanged(int index);
    void endDrag();
    void rightButtonPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Group
    {
        QString caption;
        int tag = 0;
        QToolButton* header = nullptr; // made in the groups' order
        QIcon icon;                    // as given, before its outline
    };
    QIcon outlinedIcon(const QIcon& icon, WinColor outline);
    void buildHeaders(int count); // made and placed, up to count
    void makeHeaders(int count);  // made, out of sight, up to count
    void buildLaterHeaders();

    static constexpr int kHeadersAtOnce = 60;   // more than a screen holds
    static constexpr int kHeadersPerBatch = 50; // a few milliseconds each

    void relayout();
    void trackHot();
    void restyle();
    void styleHeader(int index);
    void setHot(int index);
    int dropIndexAt(const QPoint& pos) const;

    static constexpr int kPaneMinimumHeight = 120;

    QList<Group> m_groups;
    QScrollArea* m_scroll;
    QWidget* m_headers; // the group headers and the pane, scrolled
    QVBoxLayout* m_layout;
    QWidget* m_pane;
    QVBoxLayout* m_paneLayout;
    QLabel* m_paneHeader;
    QPointer<QWidget> m_content;
    int m_active = -1;
    int m_tag = 0;
    int m_hot = -1;
    QPoint m_pressPos;
    int m_pressed = -1;
    WinColor m_start = 16706974;
    WinColor m_stop = 16763225;
    WinColor m_paneStart = 16706974;
    WinColor m_paneStop = 16763225;
    QString m_styleSheet;        // the headers' style sheet for the present colours
    WinColor m_text = kWinBlack; // the headers' text and the outline of their pictures
    bool m_hotPending = false;
    int m_built = 0; // the groups whose headers are placed: always the first ones
    int m_made = 0;  // the groups whose headers are made (placed or not yet)
    bool m_buildPending = false;
    QHash<QPair<qint64, WinColor>, QIcon> m_outlined;
};

} // namespace rudu::window
