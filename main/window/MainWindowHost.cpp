/*
 * Serves the host::WindowHost interface from the main window's own parts. Feature actions go into
 * the window's menus ahead of its own entries, status glyphs go before the lock glyph, and panes
 * go into the player dock or the playlist pane. Document viewers are registered by kind into the
 * viewer layout and stay hidden until showViewer picks one. The window's display routine drives
 * showViewer, leaveViewer and documentShown; m_shownViewer is the one viewer marked as shown, and
 * documentShown drops repeats before signalling. An application-wide event filter turns tooltips
 * into status-bar hints, and reloadGroups, a TFormshanxian member, rebuilds the navigator's groups
 * and reloads the group that was shown.
 */
#include "window/MainWindowHost.h"

#include "common/RuduError.h"
#include "common/Unit_MessBoX.h"
#include "storage/Command.h"
#include "ui_Unitshanxian.h"
#include "window/DocumentList.h"
#include "window/Unitshanxian.h"
#include "window/web/WebBrowser.h"
#include "window/widgets/NavBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QSqlQuery>
#include <QToolButton>
#include <QVBoxLayout>

namespace rudu::window {

namespace {
// The tag of the group that lists every document; actchangjianzb adds it last, after the groups
// tagged with their BIHAO.
constexpr int kAllDocumentsTag = 99999;
constexpr int kSilentTag = 100; // the navigator changes its group without loading it

// Returns the pane's vertical layout, making one without margins or spacing on first use, so
// repeated addPane calls stack their widgets in the same layout.
QVBoxLayout* paneLayout(QWidget* pane)
{
    if (auto* layout = qobject_cast<QVBoxLayout*>(pane->layout()))
        return layout;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}
} // namespace


MainWindowHost::MainWindowHost(TFormshanxian* window)
    : host::WindowHost(window), m_window(window)
{
    setObjectName(QStringLiteral("MainWindowHost"));
    // The automatic hints of the status bar: the hint of the control under the pointer.
    qApp->installEventFilter(this);
}

MainWindowHost::~MainWindowHost()
{
    qApp->removeEventFilter(this);
}

QWidget* MainWindowHost::mainWidget()
{
    return m_window;
}

void MainWindowHost::addMenuAction(host::MenuPlace place, QAction* action)
{
    TFormshanxian* w = m_window;
    switch (place) {
    case host::MenuPlace::MainMenu:
        // Before the window's own help, about and exit entries.
        w->PopupMenu1->insertAction(w->N9, action);
        break;
    case host::MenuPlace::TrayMenu:
        // Inserts before the action at index trayOwnActions, which is the first main-menu entry
        // the tray menu copied in; when there is none, QList::value gives nullptr and insertAction
        // appends. Counting trayOwnActions keeps the features' entries in front, because the tray
        // menu's aboutToShow removes everything from that index on before adding the main menu
        // again.
        w->PopupMenu_Tray->insertAction(w->PopupMenu_Tray->actions().value(w->trayOwnActions),
                                        action);
        ++w->trayOwnActions;
        break;
    case host::MenuPlace::DocumentListMenu:
        w->PopupMenu_WenDangList->addAction(action);
        break;
    case host::MenuPlace::NewDocumentMenu:
        w->PopupMenu_NewWenDang->addAction(action);
        w->N_XinZengWenDang->addAction(action);
        // The submenu entry and the toolbar button stay hidden until the first new-document
        // command arrives here.
        w->N_XinZengWenDang->menuAction()->setVisible(true);
        w->ui->RzToolButton_NewWenDang->show();
        break;
    case host::MenuPlace::OfficeMenu:
        w->PopupMenu_OLE->addAction(action);
        break;
    case host::MenuPlace::GroupMenu:
        w->PopupMenu_WenDangFenZuList->addAction(action);
        break;
    }
}

void MainWindowHost::addMenuSeparator(host::MenuPlace place)
{
    auto* separator = new QAction(m_window);
    separator->setSeparator(true);
    // Added to both menus directly: going through addMenuAction would show the submenu entry and
    // the button for a lone separator.
    if (place == host::MenuPlace::NewDocumentMenu) {
        m_window->PopupMenu_NewWenDang->addAction(separator);
        m_window->N_XinZengWenDang->addAction(separator);
        return;
    }
    addMenuAction(place, separator);
}

void MainWindowHost::addStatusGlyph(QAbstractButton* glyph)
{
    Ui::TFormshanxian* ui = m_window->ui;
    glyph->setParent(ui->RzStatusBar1);
    // Inserted just before RzGlyphStatus2, so the lock glyph stays last however many glyphs
    // features add.
    ui->layoutStatus->insertWidget(ui->layoutStatus->indexOf(ui->RzGlyphStatus2), glyph);
    if (auto* tool = qobject_cast<QToolButton*>(glyph))
        tool->setAutoRaise(true);
    // The accessible name falls back to the tooltip, then to the button's text.
    if (glyph->accessibleName().isEmpty())
        glyph->setAccessibleName(glyph->toolTip().isEmpty() ? glyph->text() : glyph->toolTip());
    glyph->show();
}

void MainWindowHost::addPane(host::PanePlace place, QWidget* pane)
{
    // Every place other than PlayerDock goes to YinYueListPane.
    QWidget* target = place == host::PanePlace::PlayerDock ? m_window->ui->RzPanel4
                                                           : m_window->ui->YinYueListPane;
    paneLayout(target)->addWidget(pane);
    pane->show();
}

void MainWindowHost::setDocumentViewer(const QString& kind, host::DocumentViewer* viewer)
{
    // A viewer already registered for the kind is hidden and stops being the shown one before it
    // is replaced or removed; its widget is hidden but stays in the layout.
    if (host::DocumentViewer* old = m_viewers.value(kind)) {
        if (old == m_shownViewer)
            m_shownViewer = nullptr;
        if (QWidget* widget = old->widget())
            widget->hide();
    }
    // A null viewer only unregisters the kind.
    if (!viewer) {
        m_viewers.remove(kind);
        return;
    }
    m_viewers.insert(kind, viewer);
    if (QWidget* widget = viewer->widget()) {
        // Registered widgets start hidden; showViewer shows one at a time.
        widget->hide();
        m_window->ui->layoutViewer->addWidget(widget);
    }
}

host::DocumentViewer* MainWindowHost::viewerFor(const QString& kind) const
{
    // The kind is trimmed for the lookup; setDocumentViewer stores it as given.
    return m_viewers.value(kind.trimmed());
}

bool MainWindowHost::showViewer(const QString& kind, int documentId)
{
    host::DocumentViewer* viewer = viewerFor(kind);
    // The previous viewer is hidden unless it is the same one. m_shownViewer is replaced even by
    // null, so an unknown kind leaves no viewer marked as shown.
    if (m_shownViewer && m_shownViewer != viewer && m_shownViewer->widget())
        m_shownViewer->widget()->hide();
    m_shownViewer = viewer;
    if (!viewer)
        return false;
    Ui::TFormshanxian* ui = m_window->ui;
    // The pane's built-in views (the rich-text editor, the browser and the office container) give
    // way to the viewer.
    ui->dbredt_ZW->hide();
    m_window->dhtmlsf1->hide();
    m_window->OleContainer_ZW->hide();
    ui->rzpnlWEN->show();
    if (QWidget* widget = viewer->widget())
        widget->show();
    viewer->showDocument(documentId);
    return true;
}

bool MainWindowHost::leaveViewer()
{
    if (!m_shownViewer)
        return true;
    // The viewer may refuse; it then stays shown and the caller keeps the current document.
    if (!m_shownViewer->leaveDocument())
        return false;
    if (QWidget* widget = m_shownViewer->widget())
        widget->hide();
    m_shownViewer = nullptr;
    return true;
}

void MainWindowHost::releaseViewers()
{
    for (host::DocumentViewer* viewer : std::as_const(m_viewers))
        if (QWidget* widget = viewer->widget()) {
            widget->hide();
            // Taking the widget out of the window's tree keeps the window's destruction from
            // deleting it along with its children, leaving it to its feature.
            widget->setParent(nullptr);
        }
    m_viewers.clear();
    m_shownViewer = nullptr;
}

void MainWindowHost::documentShown(int documentId, const QString& kind)
{
    // m_lastDocument starts at -2, so even a first call with -1 (no document) emits; a call with
    // the same id and kind as the last one emits nothing.
    if (documentId == m_lastDocument && kind == m_lastKind)
        return;
    m_lastDocument = documentId;
    m_lastKind = kind;
    Q_EMIT currentDocumentChanged(documentId, kind);
}

host::DocumentsController& MainWindowHost::documents()
{
    return m_window->documentsController();
}

host::EventSuppression MainWindowHost::suppressEvents()
{
    return m_window->suppressEvents();
}

void MainWindowHost::showProgress(int percent)
{
    QProgressBar* bar = m_window->ui->RzProgressBar_WebJinDu;
    // A negative percent hides the bar; other values are clamped, so 150 shows 100.
    bar->setVisible(percent >= 0);
    if (percent >= 0)
        bar->setValue(qBound(0, percent, 100));
}

void MainWindowHost::showHint(const QString& text)
{
    m_window->ui->RzStatusPane_TiShi->setText(text);
}

WinColor MainWindowHost::skinStart() const
{
    return m_window->skinStart;
}

WinColor MainWindowHost::skinStop() const
{
    return m_window->skinStop;
}

bool MainWindowHost::isLocked() const
{
    return m_window->SystemLocked;
}

storage::SettingsRow& MainWindowHost::settingsRow()
{
    return m_window->settings;
}

void TFormshanxian::reloadGroups()
{
    if (!resolvePendingEdit())
        return;
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    const int shown = nav->groupTag(nav->activeIndex());
    try {
        actchangjianzb();
    } catch (const Error& e) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("读取文档分组出现错误:"), e.message());
        return;
    }
    const int index = nav->indexOfTag(shown);
    // A group that disappeared, or the all-documents list, falls back to reloading the first
    // group.
    if (index < 0 || shown == kAllDocumentsTag) {
        reloadFirstGroup();
        return;
    }
    // The silent tag makes the navigator's change handler skip loading, so loadGroup runs only
    // once, here.
    nav->setTag(kSilentTag);
    nav->setActiveIndex(index);
    nav->setTag(0);
    loadGroup(index);
}

bool MainWindowHost::eventFilter(QObject* watched, QEvent* event)
{
    // Sees the events of every object in the application, but only entering and leaving count, and
    // it always returns false so no event is stopped.
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets in the main window that have a tooltip give hints.
    if (!widget || widget->window() != m_window || widget->toolTip().isEmpty())
        return false;
    QString hint = widget->toolTip();
    // Line breaks become spaces for the status pane.
    hint.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // On leaving, the hint is cleared only while it is still this widget's, so a hint that a
    // neighbour's later Enter put up survives.
    if (event->type() == QEvent::Enter)
        showHint(hint);
    else if (m_window->ui->RzStatusPane_TiShi->text() == hint)
        showHint(QString());
    return false;
}

} // namespace rudu::window
