/*
 * Sets up where the database engine keeps its lock files, and bounds how long one engine call may
 * block the process. useEngineLockArea picks a folder only the current user can reach, for this
 * installation, exports it as FIREBIRD_LOCK, and remembers it in g_area under g_areaMutex, so
 * later calls return the same path. prepareEngine does this with the program folder if nothing has
 * set it yet. setEngineDetachBound stores a time limit and exit code that runWithinDetachBound
 * reads, using a watchdog thread to end the process when a call runs past the limit.
 */
#include "storage/EngineProcess.h"

#include "common/platform/Installation.h"
#include "common/core/ProgramFolder.h"
#include "storage/DbError.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace rudu::storage {

namespace {

QMutex g_areaMutex;
QString g_area; // the lock area this process's engine uses, once chosen

std::atomic<qint64> g_boundMs{0};
std::atomic<int> g_boundExitCode{0};

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A folder only this user reaches: a real folder (not a link), the user's own,
// closed to group and others.
bool isPrivateFolder(const QByteArray& path, int* error)
{
    struct stat info
    {
    };
    // lstat does not follow a symbolic link, so a link to a folder is refused.
    if (::lstat(path.constData(), &info) != 0) {
        *error = errno;
        return false;
    }
    *error = 0;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString baseFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    int error = 0;
    // XDG_RUNTIME_DIR is used only when it is an absolute path and private; otherwise the system
    // temporary folder is used.
    if (!runtime.isEmpty() && runtime.startsWith('/') && isPrivateFolder(runtime, &error))
        return QFile::decodeName(runtime);
    return QDir::tempPath();
}

} // namespace

QString engineLockArea(const QString& programFolder)
{
    return QDir(baseFolder())
        .filePath(platform::installationName(QStringLiteral("rudu-fblock"), programFolder));
}

QString useEngineLockArea(const QString& programFolder)
{
    QMutexLocker lock(&g_areaMutex);
    if (!g_area.isEmpty())
        return g_area;
    const QString area = engineLockArea(programFolder);
    const QByteArray path = QFile::encodeName(area);
    // An existing folder is accepted here, but it must still pass the privacy check below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw DbError(
            QStringLiteral("无法创建数据库引擎的锁目录 %1：%2").arg(area, systemText(errno)));
    int error = 0;
    if (!isPrivateFolder(path, &error))
        throw DbError(
            error ? QStringLiteral("无法使用数据库引擎的锁目录 %1：%2").arg(area, systemText(error))
                  : QStringLiteral("数据库引擎的锁目录 %1 不是当前用户专用的文件夹").arg(area));
    // The engine finds its lock folder through this environment variable.
    qputenv("FIREBIRD_LOCK", path);
    g_area = area;
    return g_area;
}

void prepareEngine()
{
    {
        QMutexLocker lock(&g_areaMutex);
        // The first check is made under the mutex and returns early; useEngineLockArea checks
        // again under its own lock.
        if (!g_area.isEmpty())
            return;
    }
    useEngineLockArea(ProgramFolder());
}

void setEngineDetachBound(std::chrono::milliseconds bound, int exitCode)
{
    g_boundExitCode = exitCode;
    g_boundMs = bound.count();
}

void runWithinDetachBound(const std::function<void()>& call)
{
    const qint64 bound = g_boundMs.load();
    // A bound of zero or less means no limit: the call runs on this thread with no watchdog.
    if (bound <= 0) {
        call();
        return;
    }
    struct Watch
    {
        std::mutex mutex;
        std::condition_variable returned;
        bool done = false;
    };
    // The waiting state is shared with the watchdog through a shared_ptr, so the thread can reach
    // it for as long as it runs.
    auto watch = std::make_shared<Watch>();
    const int exitCode = g_boundExitCode.load();
    std::thread watchdog([watch, bound, exitCode] {
        std::unique_lock<std::mutex> lock(watch->mutex);
        // The predicate makes a spurious wakeup keep waiting; true means the call returned in
        // time.
        if (watch->returned.wait_for(lock, std::chrono::milliseconds(bound),
                                     [&] { return watch->done; }))
            return;
        // The engine holds the thread that detaches: its work is committed,
        // nothing is left to wait for.
        static const char text[] =
            "rudu: the database engine did not let go in time; the process ends\n";
        // Only write() and _exit() are used: the process ends at once, without destructors or exit
        // handlers.
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
        ::_exit(exitCode);
    });
    // The destructor runs whether call() returns or throws. It marks the call done, wakes the
    // watchdog and joins it, so the thread never outlives this function.
    struct Release
    {
        std::shared_ptr<Watch> watch;
        std::thread& watchdog;
        ~Release()
        {
            {
                std::lock_guard<std::mutex> lock(watch->mutex);
                watch->done = true;
            }
            watch->returned.notify_all();
            watchdog.join();
        }
    } release{watch, watchdog};
    call();
}

} // namespace rudu::storage
