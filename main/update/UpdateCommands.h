#pragma once

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace rudu::host {
class WindowHost;
}

namespace rudu::update {

class TForm_UpdateMain;

// The three commands, made but not placed.
struct UpdateActions
{
    QAction* check = nullptr;
    QAction* network = nullptr;
    QAction* history = nullptr;
};
UpdateActions createUpdateActions(QWidget* mainWindow);

// Installs the update commands into the main window through its host: the
// check into the main menu, the network settings and the history into the
// tray menu; the check window takes the skin colours as they change. It
// provides the host's NetworkSettingsService (the settings dialog's page).
void installUpdate(host::WindowHost& host);

// The check from the menu: creates the check window (owned by `owner`) unless
// one exists, not silent, shown without waiting. Returns the window.
TForm_UpdateMain* checkForUpdates(QWidget* owner);

// The automatic check after login: when the system option RuanJianGengXin is
// "ZiDongTiXing", creates the check window owned by `owner` (may be null),
// silent, and shows it without waiting. Returns it, or null when no check runs.
TForm_UpdateMain* runSilentUpdateCheck(QWidget* owner = nullptr);

// The check window that exists, if any.
TForm_UpdateMain* currentUpdateWindow();

// Called with every check window once it is made, before its check runs
// (empty: nothing is called).
void setCheckWindowObserver(std::function<void(TForm_UpdateMain&)> observer);

// Opens the update history update\升级日志.TXT with the desktop's program for
// text files; a missing history is reported.
void showUpdateHistory();

// The network settings dialog, modal, owned by `owner`.
void showNetworkSettings(QWidget* owner);

// First step of the main window's creation: a downloaded updater
// "NewUpdate" with a readable version replaces "Update" in the program
// folder (in one step, so there is never a moment without an updater). A
// NewUpdate without a version is left alone; when the replacement fails it
// is tried again at the next start. True when swapped.
bool swapNewUpdater();

} // namespace rudu::update
