/*
 * Keeps one check window at a time, plus an optional observer and the "检查更新..." action, in
 * function-local statics that every entry point shares. The menu check and the silent check both
 * pass through openCheckWindow, which raises a live window instead of making a second one. The
 * check action stays disabled while a window exists and is enabled again when that window is
 * destroyed. installUpdate wires the three actions into the host's menus, keeps the update
 * windows' colours in step with the skin, offers the network page to the settings dialog and sets
 * how the program ends for the updater. swapNewUpdater renames a downloaded updater over the
 * current one.
 */
#include "update/UpdateCommands.h"

#include "common/net/FileVersion.h"
#include "common/core/ProgramFolder.h"
#include "common/core/SystemOptions.h"
#include "common/widgets/MessageBox.h"
#include "update/NetworkSettingsDialog.h"
#include "update/UpdateMain.h"
#include "update/UpdateWindowColours.h"
#include "host/SettingsService.h"
#include "host/WindowHost.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QUrl>

#include <cstdio>

namespace rudu::update {

namespace {
// Guarded pointer: the check window deletes itself when closed, so this becomes null and the next
// check makes a new window.
QPointer<TForm_UpdateMain>& currentWindow()
{
    static QPointer<TForm_UpdateMain> window;
    return window;
}

std::function<void(TForm_UpdateMain&)>& checkWindowObserver()
{
    static std::function<void(TForm_UpdateMain&)> observer;
    return observer;
}

// Guarded because the action belongs to the main window and may be destroyed before this static.
QPointer<QAction>& checkAction()
{
    static QPointer<QAction> action;
    return action;
}

TForm_UpdateMain* openCheckWindow(QWidget* owner, bool silent)
{
    // A window that already exists is only raised; its silent flag stays as it was made, so a menu
    // check during a silent check reuses the silent window.
    if (TForm_UpdateMain* existing = currentWindow()) {
        existing->raise();
        return existing;
    }
    auto* window = new TForm_UpdateMain(owner, silent);
    // The check after login shows beside the main window without taking the
    // focus from it, so a menu the user opens meanwhile stays open.
    if (silent)
        window->setAttribute(Qt::WA_ShowWithoutActivating);
    currentWindow() = window;
    // The observer sees the window before show(), so before showEvent queues the check.
    if (checkWindowObserver())
        checkWindowObserver()(*window);
    if (checkAction())
        checkAction()->setEnabled(false);
    // The window object is the context of no connection here, so the lambda runs on destruction
    // and reads the action through its guard.
    QObject::connect(window, &QObject::destroyed, [] {
        if (checkAction())
            checkAction()->setEnabled(true);
    });
    window->show();
    return window;
}
} // namespace

TForm_UpdateMain* currentUpdateWindow()
{
    return currentWindow();
}

void setCheckWindowObserver(std::function<void(TForm_UpdateMain&)> observer)
{
    checkWindowObserver() = std::move(observer);
}

TForm_UpdateMain* checkForUpdates(QWidget* owner)
{
    // Disabled before the window exists as well, so a second trigger while the window is made
    // finds the action already off.
    if (checkAction())
        checkAction()->setEnabled(false);
    return openCheckWindow(owner, false);
}

TForm_UpdateMain* runSilentUpdateCheck(QWidget* owner)
{
    // Any other value of the option, including an empty one, means no automatic check and a null
    // result.
    if (SystemOptions::read().RuanJianGengXin != QLatin1String("ZiDongTiXing"))
        return nullptr;
    return openCheckWindow(owner, true);
}

void showUpdateHistory()
{
    const QString path = ProgramPath(QStringLiteral("update\\升级日志.TXT"));
    if (!QFileInfo::exists(path)) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("没有找到更新日志:") + path,
                    QStringLiteral("系统提示"), MB_OK);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        ShowMessBox(MB_ICONWARNING, QStringLiteral("无法打开更新日志:") + path,
                    QStringLiteral("系统提示"), MB_OK);
}

void showNetworkSettings(QWidget* owner)
{
    // On the stack: exec() blocks until the dialog closes, and the dialog is destroyed on return.
    TForm_WangLuoSheZhi dialog(owner);
    dialog.exec();
}

UpdateActions createUpdateActions(QWidget* mainWindow)
{
    UpdateActions actions;
    actions.check = new QAction(QStringLiteral("检查更新..."), mainWindow);
    actions.check->setObjectName(QStringLiteral("N11"));
    QObject::connect(actions.check, &QAction::triggered, mainWindow,
                     [mainWindow] { checkForUpdates(mainWindow); });
    checkAction() = actions.check;
    // A check window opened before the actions were made, for example the silent check, leaves the
    // new action disabled until it is destroyed.
    if (currentWindow())
        actions.check->setEnabled(false);

    actions.network = new QAction(QStringLiteral("网络设置"), mainWindow);
    actions.network->setObjectName(QStringLiteral("N_WangLuoSheZhi"));
    QObject::connect(actions.network, &QAction::triggered, mainWindow,
                     [mainWindow] { showNetworkSettings(mainWindow); });

    actions.history = new QAction(QStringLiteral("更新日志"), mainWindow);
    actions.history->setObjectName(QStringLiteral("N_GengXinRiZhi"));
    QObject::connect(actions.history, &QAction::triggered, mainWindow, [] { showUpdateHistory(); });
    return actions;
}

namespace {
// The host's NetworkSettingsService: the page "网络设置" of the settings dialog.
class NetworkPages : public QObject, public host::NetworkSettingsService
{
public:
    using QObject::QObject;
    host::SettingsPage* createNetworkPage(QWidget* tab) override
    {
        // The page is a child of the tab and is returned as the SettingsPage the host asks for;
        // embedInto strips the frame and turns OK into "保存".
        auto* page = new TForm_WangLuoSheZhi(tab);
        page->embedInto(tab);
        return page;
    }
};
} // namespace

void installUpdate(host::WindowHost& host)
{
    const UpdateActions actions = createUpdateActions(host.mainWidget());
    host.addMenuAction(host::MenuPlace::MainMenu, actions.check);
    host.addMenuAction(host::MenuPlace::TrayMenu, actions.network);
    host.addMenuAction(host::MenuPlace::TrayMenu, actions.history);
    setUpdateWindowColours(host.skinStart(), host.skinStop());
    // Parented to the host, so the service object ends with the host.
    auto* pages = new NetworkPages(&host);
    host.provide<host::NetworkSettingsService>(pages, pages);
    // Once the updater runs, the main program ends without questions: the
    // updater waits for it before it replaces a file.
    TForm_UpdateMain::setApplicationTerminator([&host] { host.closeForHandOver(); });
    QObject::connect(&host, &QObject::destroyed,
                     [] { TForm_UpdateMain::setApplicationTerminator({}); });
    // The main widget is the connection's context, so colour updates stop once it is gone.
    QObject::connect(&host, &host::WindowHost::skinChanged, host.mainWidget(),
                     [&host] { setUpdateWindowColours(host.skinStart(), host.skinStop()); });
}

bool swapNewUpdater()
{
    const QString fresh = ProgramPath(programFileName(QStringLiteral("NewUpdate")));
    if (!QFileInfo::exists(fresh))
        return false;
    // A version text containing "65535" also leaves NewUpdate in place, just as a missing file
    // does.
    if (net::fileVersionText(fresh).contains(QLatin1String("65535")))
        return false;
    const QString updater = ProgramPath(programFileName(QStringLiteral("Update")));
    // One rename replaces the old updater: it is never deleted before the new one is in place.
    return std::rename(QFile::encodeName(fresh).constData(),
                       QFile::encodeName(updater).constData()) == 0;
}

} // namespace rudu::update
