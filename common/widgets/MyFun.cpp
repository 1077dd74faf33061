/*
 * Drives an external busy-indicator program over a local socket and wraps platform and Qt file
 * services for the rest of the program. The busy-indicator part keeps one process-wide request
 * record. ShowBusyIndicator sends a show command directly when it can; otherwise it starts the
 * indicator program and queues the request. A 100 ms timer then redelivers the queued request
 * until it is sent or the 10-second start limit passes. CloseBusyIndicator queues its close while
 * a start is pending, so the close waits for the indicator to listen. The folder walkers call
 * processPendingMessages for each entry so that windows keep painting.
 */
#include "common/widgets/MyFun.h"

#include "common/core/BusyIndicatorProtocol.h"
#include "common/widgets/FileDialogs.h"
#include "common/widgets/MainWindowRegistry.h"
#include "common/platform/StartProgram.h"
#include "common/core/ProgramFolder.h"
#include "common/core/RuduError.h"
#include "common/platform/FileLock.h"
#include "common/platform/Shortcut.h"
#include "common/platform/ShellFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <vector>

namespace rudu {

void processPendingMessages()
{
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------
// Busy indicator

namespace {
// Each command opens a fresh connection. False means nothing accepted within 200 ms; a write that
// does not finish within 500 ms still counts as sent.
bool sendToBusyIndicator(const QByteArray& command)
{
    QLocalSocket socket;
    socket.connectToServer(busy::serverName(ProgramFolder()));
    if (!socket.waitForConnected(200))
        return false;
    socket.write(command);
    socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
    return true;
}

QPoint busyIndicatorPosition()
{
    QRect area;
    if (QWidget* main = mainWindow())
        area = main->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = QRect(QPoint(0, 0), screen->size());
    // The point is the centre of the main window, or else of the primary screen, shifted up and
    // left by fixed offsets. For example, a 1000×600 main window at (0,0) gives (414,262).
    return QPoint(area.left() + area.width() / 2 - 86, area.top() + area.height() / 2 - 38);
}

// What the program last asked of an indicator that is still starting: its
// request is delivered once it listens (a close is never lost), and no second
// copy is started meanwhile.
struct BusyLampRequests
{
    enum class Wanted { Nothing, Show, Close };
    Wanted wanted = Wanted::Nothing;
    QPoint at;
    bool starting = false;
    QElapsedTimer startedAt;
    QTimer* retry = nullptr;
};

constexpr int kBusyLampStartLimitMs = 10000;

BusyLampRequests& busyLamp()
{
    static BusyLampRequests requests;
    return requests;
}

bool busyLampStarting()
{
    BusyLampRequests& l = busyLamp();
    // After more than 10 s the start is treated as failed, so the next show may launch another
    // copy.
    if (l.starting && l.startedAt.elapsed() > kBusyLampStartLimitMs)
        l.starting = false; // it never came up
    return l.starting;
}

void deliverBusyLampRequest()
{
    BusyLampRequests& l = busyLamp();
    // A request is dropped once it is sent, or when sending fails and no start is pending;
    // otherwise it stays for the next timer tick.
    bool done = l.wanted == BusyLampRequests::Wanted::Nothing;
    if (!done) {
        const QByteArray command = l.wanted == BusyLampRequests::Wanted::Show ? busy::showCommand(l.at.x(), l.at.y())
                                                                               : busy::closeCommand();
        if (sendToBusyIndicator(command)) {
            l.starting = false;
            done = true;
        } else if (!busyLampStarting()) {
            done = true; // nothing listens and nothing is starting
        }
    }
    if (done) {
        l.wanted = BusyLampRequests::Wanted::Nothing;
        if (l.retry)
            l.retry->stop();
    }
}

// Only the latest request is kept, so a close queued after a show replaces it. Without an
// application object no timer can exist, and the request waits for the caller's own delivery
// attempt.
void queueBusyLampRequest(BusyLampRequests::Wanted wanted, QPoint at = {})
{
    BusyLampRequests& l = busyLamp();
    l.wanted = wanted;
    l.at = at;
    if (!QCoreApplication::instance())
        return;
    if (!l.retry) {
        // The timer is parented to the application, so it dies with it. The destroyed connection
        // clears the pointer so that a later request builds a new timer.
        l.retry = new QTimer(QCoreApplication::instance());
        l.retry->setInterval(100);
        QObject::connect(l.retry, &QTimer::timeout, l.retry, [] { deliverBusyLampRequest(); });
        QObject::connect(l.retry, &QObject::destroyed, [] { busyLamp().retry = nullptr; });
    }
    l.retry->start();
}
} // namespace

void ShowBusyIndicator()
{
    const QPoint at = busyIndicatorPosition();
    BusyLampRequests& l = busyLamp();
    // While a start is pending, the show goes through the queue instead, so the pending request
    // carries the newest position.
    if (!busyLampStarting() && sendToBusyIndicator(busy::showCommand(at.x(), at.y()))) {
        l.wanted = BusyLampRequests::Wanted::Nothing;
        return;
    }
    if (!busyLampStarting()) {
        const QString program = ProgramPath(programFileName(QStringLiteral("busylamp")));
        // If the program file is missing or cannot be started, the show does nothing at all.
        if (!QFileInfo::exists(program))
            return;
        if (!platform::startProgram(program, {}, ProgramFolder()))
            return;
        l.starting = true;
        l.startedAt.start();
    }
    // Delivered as soon as the indicator listens.
    queueBusyLampRequest(BusyLampRequests::Wanted::Show, at);
    // This tries once at once; when the indicator already listens, the request is cleared and the
    // timer stopped.
    deliverBusyLampRequest();
}

void CloseBusyIndicator()
{
    if (busyLampStarting()) {
        // Not listening yet: the close waits for it instead of being lost.
        queueBusyLampRequest(BusyLampRequests::Wanted::Close);
        deliverBusyLampRequest();
        return;
    }
    // Clearing the pending request keeps a later timer tick from delivering an older show after
    // this close.
    busyLamp().wanted = BusyLampRequests::Wanted::Nothing;
    sendToBusyIndicator(busy::closeCommand());
}

// ---------------------------------------------------------------------------
// Files and folders

bool IsFileLocked(const QString& path)
{
    return platform::isFileLocked(path);
}

QString GetSpecialFolder(int csidl)
{
    return platform::specialFolderPath(csidl);
}

void CreateShortcut(const QString& target, const QString& arguments, const QString& shortcutPath,
                    const QString& description)
{
    const QString ext = platform::shortcutExtension();
    if (!shortcutPath.endsWith(ext, Qt::CaseInsensitive))
        throw Error(QStringLiteral("快捷方式的扩展名必须是 \"%1\"!").arg(ext.mid(1).toUpper()));
    platform::writeShortcut(target, arguments, shortcutPath, description);
}

bool ShellDeleteFolder(const QString& path)
{
    QDir dir(path);
    // A blank path or missing folder gives false without touching anything. Events run before and
    // after removeRecursively, which lets none through while it works.
    if (path.trimmed().isEmpty() || !dir.exists())
        return false;
    processPendingMessages();
    const bool ok = dir.removeRecursively();
    processPendingMessages();
    return ok;
}

bool IsFolderEmpty(const QString& folder)
{
    // Hidden and system entries count, so a folder holding only a hidden file is not empty. A
    // folder that cannot be listed yields no entries and counts as empty.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return !it.hasNext();
}

namespace {
void listFiles(const QString& folder, const QString& upperExt, bool all, QStringList& out)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        processPendingMessages();
        const QFileInfo info = it.fileInfo();
        // Links to folders are not descended into; a link to a file still passes isFile and is
        // listed.
        if (info.isDir() && !info.isSymLink()) {
            listFiles(info.filePath(), upperExt, all, out);
        } else if (info.isFile()) {
            // The suffix is taken after the last dot: "a.tar.gz" gives ".gz" and "name." gives
            // ".". A name without a dot gives empty text, which matches only an empty extension.
            const QString suffix = info.fileName().contains(QLatin1Char('.'))
                                       ? QLatin1Char('.') + info.suffix()
                                       : QString();
            if (all || suffix.toUpper() == upperExt)
                out << info.filePath();
        }
    }
}
} // namespace

QStringList ListFilesByExt(const QString& folder, const QString& extension)
{
    QStringList out;
    const QString trimmed = folder.trimmed();
    if (trimmed.isEmpty() || !QFileInfo(trimmed).isDir())
        return out;
    // The folder is cleaned, so the listed paths use single forward separators.
    listFiles(QDir::cleanPath(trimmed), extension.toUpper(), extension == QStringLiteral(".*"), out);
    return out;
}

QString BrowseForFolder(QWidget* owner, const QString& rootFolder, const QString& initialFolder, const QString& title)
{
    // A blank initial folder falls back to rootFolder, which is used only for that.
    const QString start = initialFolder.trimmed().isEmpty() ? rootFolder : initialFolder;
    return FileDialogs::getExistingDirectory(owner, title, start);
}

bool DeleteFilesUnder(const QString& folder)
{
    // This walks files in all sub-folders. Each removal result is discarded, so the function
    // returns true whatever happens.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::remove(it.next());
    return true;
}

namespace {
void copyTree(const QString& source, const QString& destination)
{
    // mkpath also creates missing parents. An existing target is removed first because QFile::copy
    // does not overwrite.
    QDir().mkpath(destination);
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        processPendingMessages();
        const QFileInfo info = it.fileInfo();
        const QString target = destination + QLatin1Char('/') + info.fileName();
        // A link to a folder is not descended into; it goes to the copy branch like a file.
        if (info.isDir() && !info.isSymLink()) {
            copyTree(info.filePath(), target);
        } else {
            if (QFileInfo::exists(target))
                QFile::remove(target);
            QFile::copy(info.filePath(), target); // a failed copy is ignored
        }
    }
}
} // namespace

bool CopyFolder(const QString& sourceFolder, const QString& destinationFolder)
{
    const QString source = QDir::cleanPath(toLocalSeparators(sourceFolder.trimmed()));
    const QString destination = QDir::cleanPath(toLocalSeparators(destinationFolder.trimmed()));
    const QFileInfo info(source);
    // The error quotes the caller's trimmed text, not the cleaned path. An unreadable source
    // returns false before any destination folder is made.
    if (source.isEmpty() || !info.isDir())
        throw Error(QStringLiteral("无法进入文件夹 %1").arg(sourceFolder.trimmed()));
    if (!info.isReadable())
        return false;
    copyTree(source, destination);
    return true;
}

} // namespace rudu
