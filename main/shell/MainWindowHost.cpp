/*
 * Exposes the main window (TFormshanxian) to feature code by placing their menu actions,
 * separators, status-bar buttons and panes into the window's widgets, and by forwarding viewers,
 * the documents controller, event suppression, skin colours, the lock state and the settings row
 * to the window or the skin service. The constructor installs an application-wide event filter and
 * the destructor removes it. The filter turns the tooltip of any widget under the pointer into the
 * status-bar hint, and a left double click inside Panel1 into pictureDoubleClicked. documentShown
 * emits currentDocumentChanged only when the document or its kind changes.
 */
#include "shell/MainWindowHost.h"

#include "common/core/RuduError.h"
#include "common/core/SkinService.h"
#include "common/widgets/MessageBox.h"
#include "storage/Command.h"
#include "ui_MainWindow.h"
#include "documents/pane/DocumentPane.h"
#include "shell/MainWindow.h"
#include "shell/widgets/NavBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QMouseEvent>
#include <QSqlQuery>
#include <QToolButton>
#include <QVBoxLayout>

namespace rudu::window {

namespace {
constexpr int kAllDocumentsTag = 99999;

// Reuses the pane's vertical layout if it has one, so repeated addPane calls stack their panes in
// one layout; otherwise it makes one with no margins or spacing.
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

bool MainWindowHost::closeForHandOver()
{
    return m_window->closeForHandOver();
}

void MainWindowHost::addMenuAction(host::MenuPlace place, QAction* action)
{
    TFormshanxian* w = m_window;
    switch (place) {
    case host::MenuPlace::MainMenu:
        w->addToMainMenu(action);
        break;
    case host::MenuPlace::TrayMenu:
        // Inserts before the action at index m_trayOwnActions; past the end value() gives null and
        // insertAction appends. Added actions thus keep their order ahead of the menu's later
        // items: after two additions, the third goes in at index 2.
        w->m_trayMenu->insertAction(w->m_trayMenu->actions().value(w->m_trayOwnActions), action);
        ++w->m_trayOwnActions;
        // Where no tray icon can be shown (and everywhere else) the main menu
        // offers the tray's commands too.
        w->addToMainMenu(action);
        break;
    case host::MenuPlace::DocumentListMenu:
        w->pane()->listMenu()->addAction(action);
        break;
    case host::MenuPlace::NewDocumentMenu:
        w->pane()->newDocumentButtonMenu()->addAction(action);
        w->pane()->newDocumentMenu()->addAction(action);
        // The new-document submenu and its toolbar button are revealed only once they have an
        // entry.
        w->pane()->newDocumentMenu()->menuAction()->setVisible(true);
        if (QWidget* button = w->pane()->findChild<QWidget*>(QStringLiteral("RzToolButton_NewWenDang")))
            button->show();
        break;
    case host::MenuPlace::OfficeMenu:
        w->pane()->officeMenu()->addAction(action);
        break;
    case host::MenuPlace::OfficeToolbar:
        w->pane()->addOfficeToolbarAction(action);
        break;
    case host::MenuPlace::GroupMenu:
        w->m_groupMenu->addAction(action);
        break;
    }
}

void MainWindowHost::addMenuSeparator(host::MenuPlace place)
{
    // Parented to the window, which owns it; for the new-document place the one separator goes
    // into both menus.
    auto* separator = new QAction(m_window);
    separator->setSeparator(true);
    if (place == host::MenuPlace::NewDocumentMenu) {
        m_window->pane()->newDocumentButtonMenu()->addAction(separator);
        m_window->pane()->newDocumentMenu()->addAction(separator);
        return;
    }
    if (place == host::MenuPlace::OfficeToolbar)
        return; // the toolbar's buttons stand side by side
    addMenuAction(place, separator);
}

void MainWindowHost::addStatusGlyph(QAbstractButton* glyph)
{
    Ui::TFormshanxian* ui = m_window->ui;
    glyph->setParent(ui->RzStatusBar1);
    // Each glyph goes just before RzGlyphStatus2, so glyphs appear left to right in the order they
    // were added.
    ui->layoutStatus->insertWidget(ui->layoutStatus->indexOf(ui->RzGlyphStatus2), glyph);
    if (auto* tool = qobject_cast<QToolButton*>(glyph))
        tool->setAutoRaise(true);
    if (glyph->accessibleName().isEmpty())
        glyph->setAccessibleName(glyph->toolTip().isEmpty() ? glyph->text() : glyph->toolTip());
    glyph->show();
}

void MainWindowHost::addPane(host::PanePlace place, QWidget* pane)
{
    if (place == host::PanePlace::PicturePanel) {
        pane->setParent(m_window->ui->Panel1);
        // The picture pane overlays Image1's rectangle inside Panel1 and starts hidden.
        pane->setGeometry(m_window->ui->Image1->geometry());
        pane->hide();
        return;
    }
    if (place == host::PanePlace::PlayerDock) {
        m_window->dockPlayer(pane);
        return;
    }
    // Any other place stacks the pane into YinYueListPane's layout.
    paneLayout(m_window->ui->YinYueListPane)->addWidget(pane);
    pane->show();
}

void MainWindowHost::setDocumentViewer(const QString& kind, host::DocumentViewer* viewer)
{
    m_window->pane()->setDocumentViewer(kind, viewer);
}

void MainWindowHost::setOfficeFileReplacer(host::OfficeFileReplacer replacer)
{
    m_window->pane()->setOfficeFileReplacer(std::move(replacer));
}

void MainWindowHost::documentShown(int documentId, const QString& kind)
{
    // m_lastDocument starts at -2, so the first call emits, even with -1 for no document.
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
    // A negative percent hides the bar; any other value is clamped, so 130 shows as 100.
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
    return SkinService::instance().start();
}

WinColor MainWindowHost::skinStop() const
{
    return SkinService::instance().stop();
}

bool MainWindowHost::isLocked() const
{
    return m_window->m_systemLocked;
}

storage::SettingsRow& MainWindowHost::settingsRow()
{
    return m_window->m_settings;
}

bool MainWindowHost::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* panel = m_window->ui->Panel1;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // One click reaches the panel's children first and then the panel itself.
        if (widget && (widget == panel || panel->isAncestorOf(widget)) &&
            mouse->button() == Qt::LeftButton && mouse->timestamp() != m_lastDoubleClick) {
            m_lastDoubleClick = mouse->timestamp();
            Q_EMIT pictureDoubleClicked();
        }
        // Returning false lets every event go on to its own widget.
        return false;
    }
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only widgets of this window that have a tooltip set the hint.
    if (!widget || widget->window() != m_window || widget->toolTip().isEmpty())
        return false;
    QString hint = widget->toolTip();
    // A tooltip's lines are joined with spaces for the status pane.
    hint.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (event->type() == QEvent::Enter)
        showHint(hint);
    else if (m_window->ui->RzStatusPane_TiShi->text() == hint)
        showHint(QString());
    return false;
}

} // namespace rudu::window
