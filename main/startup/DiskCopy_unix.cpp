#include "startup/DiskCopy.h"

#include "common/RuduError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rudu::startup {

namespace {

std::atomic<qint64> g_faultAfter{-1};

// Bytes per step: large enough for the disk's full speed, small enough for
// the progress to move.
constexpr qint64 kStep = qint64(32) << 20;
constexpr size_t kBufferSize = size_t(4) << 20;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw Error(
        QStringLiteral("%1 %2：%3").arg(what, QDir::toNativeSeparators(path), systemText(error)));
}

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now and reports the error a delayed write may give only here.
    int release()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

// Writes all of `data`; false with errno set on failure.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

void setCopyFaultForTesting(qint64 afterBytes)
{
    g_faultAfter = afterBytes;
}

void copyFileToDisk(const QString& source, const QString& destination, const CopyProgress& progress)
{
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(destination);

    Fd in(::open(src.constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        fail(QStringLiteral("无法打开"), source, errno);
    struct stat info
    {
    };
    if (::fstat(in.get(), &info) != 0)
        fail(QStringLiteral("无法读取"), source, errno);
    const qint64 total = info.st_size;

    Fd out(::open(dst.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 07777));
    if (out.get() < 0)
        fail(QStringLiteral("无法创建"), destination, errno);
    ::fchmod(out.get(), info.st_mode & 07777);

    const qint64 faultAfter = g_faultAfter.load();
    if (faultAfter >= 0 && faultAfter < total) {
        // As a file system that refuses to reserve the room would.
        if (faultAfter == 0)
            fail(QStringLiteral("无法写入"), destination, ENOSPC);
    } else if (total > 0) {
        const int rc = ::posix_fallocate(out.get(), 0, total);
        if (rc == ENOSPC || rc == EDQUOT || rc == EFBIG)
            fail(QStringLiteral("无法写入"), destination, rc);
        // Other answers (no support for reserving) leave it to the writes.
    }
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    if (progress)
        progress(0, total);
    qint64 done = 0;
    bool kernelCopy = true;
    std::unique_ptr<char[]> buffer;
    while (done < total) {
        qint64 step = std::min(kStep, total - done);
        if (faultAfter >= 0 && done + step > faultAfter) {
            step = faultAfter - done;
            if (step <= 0)
                fail(QStringLiteral("无法写入"), destination, ENOSPC);
        }
        qint64 moved = 0;
        if (kernelCopy) {
            while (moved < step) {
                const ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr,
                                                    size_t(step - moved), 0);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    if (done == 0 && moved == 0 &&
                        (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                         errno == EOPNOTSUPP)) {
                        kernelCopy = false; // this pair of file systems needs the buffers
                        break;
                    }
                    fail(QStringLiteral("无法写入"), destination, errno);
                }
                if (n == 0)
                    throw Error(QStringLiteral("复制 %1 时文件变短了")
                                    .arg(QDir::toNativeSeparators(source)));
                moved += n;
            }
        }
        if (!kernelCopy) {
            if (!buffer)
                buffer.reset(new char[kBufferSize]);
            while (moved < step) {
                const ssize_t n =
                    ::read(in.get(), buffer.get(),
                           size_t(std::min<qint64>(qint64(kBufferSize), step - moved)));
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    fail(QStringLiteral("无法读取"), source, errno);
                }
                if (n == 0)
                    throw Error(QStringLiteral("复制 %1 时文件变短了")
                                    .arg(QDir::toNativeSeparators(source)));
                if (!writeAll(out.get(), buffer.get(), size_t(n)))
                    fail(QStringLiteral("无法写入"), destination, errno);
                moved += n;
            }
        }
        done += moved;
        if (progress)
            progress(done, total);
    }
    if (::fsync(out.get()) != 0)
        fail(QStringLiteral("无法写入"), destination, errno);
    if (out.release() != 0)
        fail(QStringLiteral("无法写入"), destination, errno);
}

void syncFile(const QString& path)
{
    Fd file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0 || ::fsync(file.get()) != 0)
        fail(QStringLiteral("无法写入"), path, errno);
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa
    {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void syncFolder(const QString& folder)
{
    Fd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

void replaceFile(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int error = errno;
        throw Error(
            QStringLiteral("无法把 %1 改名为 %2：%3")
                .arg(QDir::toNativeSeparators(from), QFileInfo(to).fileName(), systemText(error)));
    }
}

bool addFileName(const QString& file, const QString& alias)
{
    if (::link(QFile::encodeName(file).constData(), QFile::encodeName(alias).constData()) == 0)
        return true;
    const int error = errno;
    if (error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == EXDEV)
        return false;
    throw Error(
        QStringLiteral("无法为 %1 建立新名称 %2：%3")
            .arg(QDir::toNativeSeparators(file), QFileInfo(alias).fileName(), systemText(error)));
}

} // namespace rudu::startup
