#pragma once

#include <functional>
#include <QAbstractButton>
#include <QFrame>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QSet>

class QLabel;
class QHBoxLayout;
class QWindow;

namespace rudu {

// How a frameless window asks the window system to move or resize it
// (QWindow::startSystemMove / startSystemResize, which work on X11 and
// Wayland). Tests put a recorder in its place.
class SystemMoves
{
public:
    virtual ~SystemMoves() = default;
    // False when the window system cannot do it (the chrome then moves the window itself).
    virtual bool startMove(QWindow* window) = 0;
    virtual bool startResize(QWindow* window, Qt::Edges edges) = 0;
};

// The one in use; nullptr brings back the window system's own.
void setSystemMoves(SystemMoves* moves);
SystemMoves& systemMoves();

// The program's title-bar pictures (":/rudu/chrome/<name>.svg" and the
// highlighted "<name>-hot.svg"): "minimize", "maximize", "restore", "close",
// "skin", "menu", "header-hide", "header-show".
QIcon chromeIcon(const QString& name, bool highlighted = false);

// A picture button that shows its highlighted twin while the pointer is over
// it or while it has the keyboard focus. Its text and accessible name are its
// hint; Space and Enter press it.
class TwinPictureButton : public QAbstractButton
{
    Q_OBJECT

public:
    TwinPictureButton(const QIcon& picture, const QIcon& highlightedPicture, const QString& hint,
                      QWidget* parent = nullptr);
    // From the chrome pictures: `picture` and its "-hot" twin.
    TwinPictureButton(const QString& picture, const QString& hint, QWidget* parent = nullptr);

    bool showsTwin() const { return m_hovered || hasFocus(); }
    // Ends a hover the pointer left without a leave event (a window above it).
    void endHover();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QIcon m_twin;
    bool m_hovered = false;
};

// The drawn title bar of a frameless window: its icon (`Image5`), its caption
// (`RzLabe_BTLCaption`, the window title) and picture buttons on the right.
// The standard buttons are `Image_BTLMin` "最小化", `Image_BTLmax` "最大化",
// `Image_BTLnormal` "还原" (shown in place of the maximise button while the
// window is maximised) and `Image_BTLclose` "关闭".
class TitleBar : public QFrame
{
    Q_OBJECT

public:
    enum Button
    {
        Minimize = 1,
        Maximize = 2,
        Close = 4
    };
    Q_DECLARE_FLAGS(Buttons, Button)

    TitleBar(QWidget* window, Buttons buttons, int height = 26);

    // Adds a picture button left of the standard ones (in the order of the calls).
    TwinPictureButton* addButton(const QString& objectName, const QString& picture,
                                 const QString& hint);
    // Any widget left of the standard buttons.
    void addWidget(QWidget* widget);

    QLabel* icon() const { return m_icon; }
    QLabel* caption() const { return m_caption; }
    TwinPictureButton* minimizeButton() const { return m_min; }
    TwinPictureButton* maximizeButton() const { return m_max; }
    TwinPictureButton* restoreButton() const { return m_normal; }
    TwinPictureButton* closeButton() const { return m_close; }
    // Ends every hover of the buttons.
    void endHovers();
    // Shows the maximise or the restore button by the window's state.
    void followWindowState();

private:
    QWidget* m_window;
    QHBoxLayout* m_layout;
    QLabel* m_icon;
    QLabel* m_caption;
    int m_extraIndex;
    TwinPictureButton* m_min = nullptr;
    TwinPictureButton* m_max = nullptr;
    TwinPictureButton* m_normal = nullptr;
    TwinPictureButton* m_close = nullptr;
};

// The chrome of a frameless top-level window: the title bar, the border hit
// test with the system resize, the system move from the title bar (and the
// other areas named as move areas), double click on the title bar to
// maximise and restore, and the rounded outline (the window's mask, set again
// at every resize; the window's maximum height is the screen's available
// height). It watches the window's QWindow, so it sees the pointer over any
// child of the window.
class WindowChrome : public QObject
{
    Q_OBJECT

public:
    WindowChrome(QWidget* window, TitleBar::Buttons buttons, int titleHeight = 26);

    TitleBar* titleBar() const { return m_titleBar; }
    // A press and drag on this widget moves the window too (a header, a caption).
    void addMoveArea(QWidget* widget);
    // What minimise does; by default the window is minimised.
    void setMinimizeAction(std::function<void()> action) { m_minimize = std::move(action); }
    // The corner ellipse's width and height (9 by default).
    void setCornerSize(int size);
    // Whether the borders resize the window (they do by default).
    void setResizable(bool resizable) { m_resizable = resizable; }
    // A rounded border line over the window's edge, above every child (`RzBorder_yuanjiao`).
    void setBorderColour(const QColor& colour);
    QWidget* border() const { return m_border; }

    // The border zone of a point (screen coordinates) of a window with the
    // frame `frame`, in this order: bottom-right corner, top-left corner (3
    // pixels high), bottom-left corner, right edge, bottom edge, left edge,
    // top edge; none inside. The top-right corner answers as the right edge.
    static Qt::Edges hitTest(const QRect& frame, const QPoint& global);
    // The outline the window is cut to at a size (none while maximised or full screen).
    static QRegion roundedRegion(const QSize& size, int cornerSize);

    void toggleMaximized();
    // Applies the outline and the maximum height now (also done at every resize).
    void applyOutline();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindowHandle();
    bool windowEvent(QEvent* event);
    bool isMoveArea(QWidget* widget) const;
    void setBorderCursor(Qt::Edges edges);
    void manualDrag(const QPoint& global);

    QWidget* m_window;
    TitleBar* m_titleBar;
    QWidget* m_border = nullptr;
    QPointer<QWindow> m_handle;
    QSet<QWidget*> m_moveAreas;
    std::function<void()> m_minimize;
    int m_cornerSize = 9;
    bool m_resizable = true;
    Qt::Edges m_cursorEdges;
    bool m_cursorOverridden = false;
    // A press on a move area waits for the pointer to travel before the move starts,
    // so a double click stays a double click.
    bool m_movePending = false;
    QPoint m_pressGlobal;
    // When the window system cannot move or resize, the chrome does it itself.
    bool m_manual = false;
    Qt::Edges m_manualEdges;
    QRect m_manualStart;
};

} // namespace rudu

Q_DECLARE_OPERATORS_FOR_FLAGS(rudu::TitleBar::Buttons)
