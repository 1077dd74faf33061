#pragma once

#include <QString>
#include <QStringList>

namespace rudu::uninstaller {

// Safety rules of the uninstaller. It removes nothing outside its own program
// folder and the shortcut files it knows, never follows a symbolic link and
// never enters another mounted file system.

// A program folder the uninstaller must not work in: the root folder, the
// home folder or a folder above it, a system folder, or one of the user's
// standard folders (desktop, documents, menu entries, autostart, ...).
// `folder` is compared after resolving links; a trailing "/" does not matter.
bool isRefusedProgramFolder(const QString& folder);

// Names among `programNames` of processes whose executable file lies directly
// in `folder` (also when the file was deleted while it runs). Processes of
// other users, whose executable cannot be read, are not seen.
QStringList programsRunningFrom(const QString& folder, const QStringList& programNames);

// Number of entries in a folder, hidden ones included.
int folderItemCount(const QString& folder);

// What lies at a path, looked at without following a final symbolic link.
enum class EntryKind
{
    Missing,
    File,
    Folder,
    Link,
    Other
};
EntryKind entryKind(const QString& path);

// Removes one directory entry that is not a folder (a file or a symbolic link
// itself, never its target). True when it is gone.
bool removeEntry(const QString& path);

// Removes a folder with everything in it. Symbolic links are removed as links,
// never followed; folders on another file system (mount points) are not
// entered and make the removal fail. Everything that can go goes; false when
// anything is left.
bool removeFolderTree(const QString& path);

// True when a freedesktop launcher (.desktop file) starts a program from
// `folder`: its Exec program or its working folder (Path) is that folder.
bool shortcutBelongsTo(const QString& shortcutPath, const QString& folder);

// The named single-instance lock "KRWJUninstall": a shared flock on a file in
// the user's runtime folder; it "existed before" when another holder has it.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const QString& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    bool alreadyExisted() const { return m_alreadyExisted; }
    static QString lockFilePath(const QString& name);

private:
    int m_fd = -1;
    bool m_alreadyExisted = false;
};

} // namespace rudu::uninstaller
