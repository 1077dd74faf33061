#pragma once

#include "host/WindowHost.h"

#include <memory>
#include <QHash>
#include <QPointer>

namespace rudu::window {

class TFormshanxian;

// The main window as the feature libraries see it (host::WindowHost): its
// menus, status bar, panes, the viewers and the file button of the document
// pane, the documents controller and the signals. The window owns it; features reach it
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
    bool closeForHandOver() override;

    void setOfficeFileReplacer(host::OfficeFileReplacer replacer) override;

    // The document pane has shown a document (-1 for none):
    // currentDocumentChanged follows when it is another one.
    void documentShown(int documentId, const QString& kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFormshanxian* m_window;
    int m_lastDocument = -2;
    QString m_lastKind;
    quint64 m_lastDoubleClick = ~quint64(0);
};

} // namespace rudu::window
