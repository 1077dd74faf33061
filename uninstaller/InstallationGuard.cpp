/*
 * Decides where the uninstaller may work and carries out its removals on Linux. Paths are
 * normalised first, so the refused-folder test, the running-program check and the shortcut check
 * all compare the same form of a folder. Removal works only on lstat results: links are unlinked
 * rather than followed, and recursion stays on the device that the top folder shares with its
 * parent. Launcher files are read just far enough to find Path and Exec in their [Desktop Entry]
 * group, and a flock on a runtime file shows whether another holder has the named lock.
 */
#include "uninstaller/InstallationGuard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rudu::uninstaller {

namespace {
// Absolute, links resolved where the path exists, no trailing "/".
QString normalised(const QString& path)
{
    // Empty input stays empty, which callers treat as refused or drop from their lists.
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    // canonicalFilePath needs the path to exist; a missing path only has "." and ".." folded, so
    // any links in it stay unresolved.
    QString result =
        info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    // The loop stops at one character, so "/" itself is kept.
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

// These are compared by exact match after normalisation, so a folder below one of them, such as
// /opt/rudu, is not refused by this list.
QStringList systemFolders()
{
    return {QStringLiteral("/bin"),
            QStringLiteral("/boot"),
            QStringLiteral("/etc"),
            QStringLiteral("/home"),
            QStringLiteral("/lib"),
            QStringLiteral("/lib32"),
            QStringLiteral("/lib64"),
            QStringLiteral("/libx32"),
            QStringLiteral("/media"),
            QStringLiteral("/mnt"),
            QStringLiteral("/opt"),
            QStringLiteral("/root"),
            QStringLiteral("/run"),
            QStringLiteral("/sbin"),
            QStringLiteral("/srv"),
            QStringLiteral("/tmp"),
            QStringLiteral("/usr"),
            QStringLiteral("/var"),
            QStringLiteral("/usr/bin"),
            QStringLiteral("/usr/sbin"),
            QStringLiteral("/usr/lib"),
            QStringLiteral("/usr/lib32"),
            QStringLiteral("/usr/lib64"),
            QStringLiteral("/usr/libexec"),
            QStringLiteral("/usr/games"),
            QStringLiteral("/usr/include"),
            QStringLiteral("/usr/share"),
            QStringLiteral("/usr/src"),
            QStringLiteral("/usr/local"),
            QStringLiteral("/usr/local/bin"),
            QStringLiteral("/usr/local/sbin"),
            QStringLiteral("/usr/local/lib"),
            QStringLiteral("/usr/local/share"),
            QStringLiteral("/usr/local/games"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lib"),
            QStringLiteral("/var/opt"),
            QStringLiteral("/var/local")};
}

// The standard folders Qt reports as writable for this user, plus autostart and a few home
// subfolders; any location Qt returns empty normalises to empty and is dropped at the end.
QStringList userFolders(const QString& home)
{
    QStringList folders;
    for (auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
          QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation,
          QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation,
          QStandardPaths::ApplicationsLocation, QStandardPaths::GenericConfigLocation,
          QStandardPaths::GenericDataLocation, QStandardPaths::TempLocation})
        folders << normalised(QStandardPaths::writableLocation(location));
    folders << normalised(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/autostart"));
    for (const char* sub : {".local", ".local/bin", ".config", "bin"})
        folders << normalised(home + QLatin1Char('/') + QLatin1String(sub));
    folders.removeAll(QString());
    return folders;
}

bool lstatPath(const QString& path, struct stat* st)
{
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

bool removeTree(const QByteArray& path, dev_t device)
{
    // A folder that cannot be opened is left in place and the call fails at once.
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return false;
    bool ok = true;
    while (dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray child = path + '/' + name;
        struct stat st;
        // An entry that cannot be examined is left and counted as a failure, but the loop goes on
        // with the others.
        if (::lstat(child.constData(), &st) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // Another file system mounted here is not ours to empty.
            if (st.st_dev != device || !removeTree(child, device))
                ok = false;
        } else if (::unlink(child.constData()) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    // rmdir fails while anything is left inside, so one leftover keeps every enclosing folder and
    // makes the whole call return false.
    if (::rmdir(path.constData()) != 0)
        ok = false;
    return ok;
}

// Reverses the escapes of a string value of a desktop entry.
QString unescapeValue(const QString& value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the very end is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Any other escaped character, a backslash for example, stands for itself.
        const QChar next = value.at(++i);
        if (next == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            out += next;
    }
    return out;
}

// The program of an Exec value: its first argument, quotes removed.
QString execProgram(const QString& exec)
{
    const QString value = exec.trimmed();
    // Unquoted, the program is everything up to the first space, so a path with a space is only
    // read whole when quoted.
    if (!value.startsWith(QLatin1Char('"')))
        return value.section(QLatin1Char(' '), 0, 0);
    QString out;
    for (int i = 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // Inside quotes a backslash takes the next character literally; the closing quote ends the
        // program, and without one the rest of the value is taken.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            out += value.at(++i);
        } else if (c == QLatin1Char('"')) {
            break;
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

bool isRefusedProgramFolder(const QString& folder)
{
    const QString f = normalised(folder);
    // Root, and a path that normalises to empty, are refused outright.
    if (f.isEmpty() || f == QLatin1String("/"))
        return true;
    for (const char* tree : {"/proc", "/sys", "/dev"})
        if (f == QLatin1String(tree) || f.startsWith(QLatin1String(tree) + QLatin1Char('/')))
            return true;
    const QString home = normalised(QDir::homePath());
    // Also refuses any folder above home: with home "/home/u", the folder "/home" is refused
    // because "/home/u" starts with "/home/".
    if (!home.isEmpty() && (f == home || home.startsWith(f + QLatin1Char('/'))))
        return true;
    return systemFolders().contains(f) || userFolders(home).contains(f);
}

QStringList programsRunningFrom(const QString& folder, const QStringList& programNames)
{
    // Executables are compared with this normalised folder, while their own folder is only
    // cleaned, not canonicalised.
    const QString f = normalised(folder);
    QStringList found;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        // Only numeric /proc entries are processes.
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        // The target is empty when the exe link cannot be read, as for other users' processes or a
        // process that has just ended.
        QString target = QFile::symLinkTarget(proc.filePath(entry + QStringLiteral("/exe")));
        if (target.isEmpty())
            continue;
        // A removed executable's link target carries the 10-character suffix " (deleted)"; cutting
        // it lets the file name still match.
        if (target.endsWith(QStringLiteral(" (deleted)")))
            target.chop(10);
        const QFileInfo exe(target);
        // Only executables lying directly in the folder count, and each name is reported once
        // however many processes run it.
        if (QDir::cleanPath(exe.absolutePath()) == f && programNames.contains(exe.fileName()) &&
            !found.contains(exe.fileName()))
            found << exe.fileName();
    }
    return found;
}

int folderItemCount(const QString& folder)
{
    int count = 0;
    // Counts only the folder's direct entries, hidden and system ones included; a missing folder
    // gives 0.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

EntryKind entryKind(const QString& path)
{
    struct stat st;
    // lstat is used, so a link to a folder reports Link, not Folder.
    if (!lstatPath(path, &st))
        return EntryKind::Missing;
    if (S_ISLNK(st.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    return EntryKind::Other;
}

bool removeEntry(const QString& path)
{
    // unlink fails on a folder, so a folder is never removed here.
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    // An entry that is already gone counts as removed.
    return errno == ENOENT;
}

bool removeFolderTree(const QString& path)
{
    struct stat st;
    // Nothing at the path counts as removed.
    if (!lstatPath(path, &st))
        return true;
    if (!S_ISDIR(st.st_mode))
        return removeEntry(path);
    // The folder's parent decides which file system is ours.
    struct stat parent;
    // A folder that is itself a mount point has a device different from its parent's and is
    // refused before anything is touched.
    if (!lstatPath(QFileInfo(path).absolutePath(), &parent) || parent.st_dev != st.st_dev)
        return false;
    return removeTree(QFile::encodeName(path), st.st_dev);
}

bool shortcutBelongsTo(const QString& shortcutPath, const QString& folder)
{
    QFile file(shortcutPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString f = normalised(folder);
    // Only the first 64 KiB of the file are read.
    const QStringList lines = QString::fromUtf8(file.read(64 * 1024)).split(QLatin1Char('\n'));
    bool inEntry = false;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only keys in the [Desktop Entry] group count; any other group is skipped up to the
            // next header.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        // Path matches only when it names the folder itself after normalisation.
        if (key == QLatin1String("Path") && !value.isEmpty() && normalised(value) == f)
            return true;
        if (key == QLatin1String("Exec")) {
            const QString program = execProgram(value);
            // Exec matches only for an absolute program lying directly in the folder; a bare name
            // looked up through PATH never matches.
            if (!program.isEmpty() && QDir::isAbsolutePath(program) &&
                normalised(QFileInfo(program).absolutePath()) == f)
                return true;
        }
    }
    return false;
}

QString SingleInstanceLock::lockFilePath(const QString& name)
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Falls back to the temporary folder when the runtime folder is unset or is not a folder.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::tempPath();
    return dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

SingleInstanceLock::SingleInstanceLock(const QString& name)
{
    const QByteArray path = QFile::encodeName(lockFilePath(name));
    // Created with mode 0600; if open fails, m_fd stays negative and the lock reports that no one
    // else held it.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    // The exclusive attempt fails only while another descriptor holds the lock; the shared lock
    // taken next stays with this descriptor until the destructor, so later instances see it.
    m_alreadyExisted = ::flock(m_fd, LOCK_EX | LOCK_NB) != 0;
    ::flock(m_fd, LOCK_SH | LOCK_NB);
}

SingleInstanceLock::~SingleInstanceLock()
{
    // Closing the descriptor releases its flock.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace rudu::uninstaller
