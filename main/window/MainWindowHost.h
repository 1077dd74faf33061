#pragma once

#include "window/host/WindowHost.h"

#include <memory>
#include <QHash>
#include <QPointer>

namespace rudu::window {

class TFormshanxian;

// The main window as the feature libraries see it (host::WindowHost): its
// menus, status bar, panes and the viewers of the document pane, the
// documents controller and the signals. The window owns it; features reach it
// through TFormshanxian::host().
class MainWindowHost : public host::WindowHost
{
    Q_OBJECT

public:
    explicit MainWindowHost(TFormshanxian* window);
    ~MainWindowHost() override;

    QWidget* mainWidget() override;
    void addMenuAction(host::MenuPlace place, QAction* action) override;
    void addMenuSeparator(host::MenuPlace place) override;
    void addStatusGlyph(QAbstractButton* glyph) override;
    void addPane(host::PanePlace place, QWidget* pane) override;
    void setDocumentViewer(const QString& kind, host::DocumentViewer* viewer) override;
    host::DocumentsController& documents() override;
    host::EventSuppression suppressEvents() override;
    void showProgress(int percent) override;
    void showHint(const QString& text) override;
    WinColor skinStart() const override;
    WinColor skinStop() const override;
    bool isLocked() const override;
    storage::SettingsRow& settingsRow() override;

    // --- For the window's display routine ------------------------------------
    // The viewer a feature gave for the kind, or nullptr.
    host::DocumentViewer* viewerFor(const QString& kind) const;
    // Shows the kind's viewer in the document pane in place of the browser
    // and the office box, and tells it the document. False when no feature
    // gave a viewer for the kind (the pane stays empty).
    bool showViewer(const QString& kind, int documentId);
    // Before the pane shows another document: the viewer shown finishes its
    // work and is hidden. False when it keeps the user on its document.
    bool leaveViewer();
    // The display routine has shown a document (-1 for none):
    // currentDocumentChanged follows when it is another one.
    void documentShown(int documentId, const QString& kind);

    // The feature viewers' widgets go back to their features before the
    // window is destroyed (the window owns neither).
    void releaseViewers();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFormshanxian* m_window;
    QHash<QString, host::DocumentViewer*> m_viewers;
    host::DocumentViewer* m_shownViewer = nullptr;
    int m_lastDocument = -2;
    QString m_lastKind;
};

} // namespace rudu::window
