#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;
class QWidget;

namespace rudu {

// Lets pending window messages run, so that windows keep painting during long loops.
void processPendingMessages();

// Busy indicator program: shown at the centre of the main window (or the
// screen), started from the program folder when it is not running.
void ShowBusyIndicator();
void CloseBusyIndicator();

// Closes the busy indicator on leaving a scope, whatever happens in it.
class BusyIndicatorGuard
{
public:
    BusyIndicatorGuard() { ShowBusyIndicator(); }
    ~BusyIndicatorGuard() { CloseBusyIndicator(); }
    BusyIndicatorGuard(const BusyIndicatorGuard&) = delete;
    BusyIndicatorGuard& operator=(const BusyIndicatorGuard&) = delete;
};

// False when the file does not exist; otherwise true when it cannot be opened
// for reading and writing with no sharing.
bool IsFileLocked(const QString& path);

// Path of a special folder by its shell folder number, without a trailing separator.
QString GetSpecialFolder(int csidl);

// Writes a shortcut to `target`; the shortcut path must have this platform's
// shortcut extension, else rudu::Error "快捷方式的扩展名必须是 ..." is thrown.
void CreateShortcut(const QString& target, const QString& arguments, const QString& shortcutPath,
                    const QString& description);

// Deletes the folder and everything under it, without asking; true on success.
bool ShellDeleteFolder(const QString& path);

// True when the folder holds no entry at all (hidden ones included).
bool IsFolderEmpty(const QString& folder);

// Files under the folder (recursively, depth first, in directory order) whose
// extension equals `extension` without regard to case; ".*" lists every file.
// A missing folder gives an empty list.
QStringList ListFilesByExt(const QString& folder, const QString& extension);

// The folder dialog: returns the chosen folder, or empty text when cancelled.
QString BrowseForFolder(QWidget* owner, const QString& rootFolder, const QString& initialFolder, const QString& title);

// Deletes every file in the folder and its sub-folders; the folders stay.
// Failures are ignored; always returns true.
bool DeleteFilesUnder(const QString& folder);

// Copies the folder tree into the destination (created when missing),
// overwriting files; single failed copies are ignored. Throws rudu::Error when
// the source folder does not exist; false when it cannot be listed.
bool CopyFolder(const QString& sourceFolder, const QString& destinationFolder);

} // namespace rudu
