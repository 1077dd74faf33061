#include "startup/DiskCopy.h"

#include "common/core/RuduError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <fcntl.h>
#include <linux/aio_abi.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xxhash.h>

namespace rudu::startup {

namespace {

std::atomic<qint64> g_faultAfter{-1};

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

// Bytes per step: large enough for the disk's full speed, small enough for
// the progress to move.
constexpr qint64 kStep = qint64(16) << 20;
// Bytes the copying reads, digests and writes at a time.
constexpr qint64 kCopyPiece = qint64(256) << 10;
constexpr size_t kAlign = 4096; // O_DIRECT: buffer, offsets and lengths
// A step is read back in pieces that are on their way at once.
constexpr qint64 kPiece = qint64(4) << 20;
constexpr int kPiecesPerStep = int(kStep / kPiece);

ReadBackHook& readBackHook()
{
    static ReadBackHook hook;
    return hook;
}

// XXH3 with 128 bits over a stream of bytes.
class Digest
{
public:
    Digest() : m_state(XXH3_createState()) { XXH3_128bits_reset(m_state); }
    ~Digest() { XXH3_freeState(m_state); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    void add(const char* data, size_t size) { XXH3_128bits_update(m_state, data, size); }
    QByteArray result() const
    {
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(m_state));
        return QByteArray(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest);
    }

private:
    XXH3_state_t* m_state;
};

class AlignedBuffer
{
public:
    explicit AlignedBuffer(size_t size)
        : m_data(static_cast<char*>(std::aligned_alloc(kAlign, size)))
    {
        if (!m_data)
            throw std::bad_alloc();
    }
    ~AlignedBuffer() { std::free(m_data); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    char* data() const { return m_data; }

private:
    char* m_data;
};

// Reads submitted through the kernel's asynchronous interface (io_submit).
// The file's lock is then held only while a direct read is queued, not while
// the disk reads it (as a plain pread holds it), so the copy's writes to the
// same file go on while a step is read back.
class AsyncReads
{
public:
    AsyncReads()
    {
        if (::syscall(SYS_io_setup, kPiecesPerStep, &m_context) != 0)
            m_context = 0;
    }
    ~AsyncReads()
    {
        if (m_context)
            ::syscall(SYS_io_destroy, m_context);
    }
    AsyncReads(const AsyncReads&) = delete;
    AsyncReads& operator=(const AsyncReads&) = delete;
    bool available() const { return m_context != 0; }

    // Reads [offset, offset + length) into `buffer`, asking for `wanted`
    // bytes (whole blocks for a direct read); the end of the file may cut the
    // last piece short. False with errno set when a piece fails or comes back
    // shorter than the data asked for. Returns only when no read is left in
    // flight (the buffer is free again).
    bool read(int fd, char* buffer, qint64 offset, qint64 length, qint64 wanted)
    {
        iocb blocks[kPiecesPerStep];
        iocb* queue[kPiecesPerStep];
        int count = 0;
        for (qint64 at = 0; at < wanted; at += kPiece, ++count) {
            std::memset(&blocks[count], 0, sizeof blocks[count]);
            blocks[count].aio_fildes = quint32(fd);
            blocks[count].aio_lio_opcode = IOCB_CMD_PREAD;
            blocks[count].aio_buf = quint64(reinterpret_cast<quintptr>(buffer + at));
            blocks[count].aio_nbytes = quint64(std::min(kPiece, wanted - at));
            blocks[count].aio_offset = offset + at;
            queue[count] = &blocks[count];
        }
        int submitted = 0, error = 0;
        while (submitted < count) {
            const long n =
                ::syscall(SYS_io_submit, m_context, long(count - submitted), queue + submitted);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                error = errno;
                break;
            }
            submitted += int(n);
        }
        int finished = 0;
        io_event events[kPiecesPerStep];
        while (finished < submitted) {
            const long n = ::syscall(SYS_io_getevents, m_context, 1L, long(submitted - finished),
                                     events, nullptr);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // Closing the context waits for the reads still in flight,
                // so the buffer is free again.
                const int lost = errno;
                ::syscall(SYS_io_destroy, m_context);
                m_context = 0;
                errno = lost;
                return false;
            }
            for (long i = 0; i < n; ++i) {
                const auto* block = reinterpret_cast<const iocb*>(quintptr(events[i].obj));
                const qint64 at = qint64(block->aio_offset) - offset;
                const qint64 expected = std::min(qint64(block->aio_nbytes), length - at);
                if (events[i].res < 0) {
                    if (!error)
                        error = int(-events[i].res);
                } else if (qint64(events[i].res) < expected && !error) {
                    error = EIO; // shorter than what was written
                }
            }
            finished += int(n);
        }
        if (error) {
            errno = error;
            return false;
        }
        return true;
    }

private:
    aio_context_t m_context = 0;
};

// Reads a file's steps back from the disk, never from the page cache.
class ReadBack
{
public:
    explicit ReadBack(const QByteArray& path) : m_path(path), m_buffer{size_t(kStep)} {}
    ~ReadBack()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadBack(const ReadBack&) = delete;
    ReadBack& operator=(const ReadBack&) = delete;

    bool open()
    {
        m_fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC | O_DIRECT);
        m_direct = m_fd >= 0;
        if (!m_direct)
            m_fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
        return m_fd >= 0;
    }

    // Starts putting [offset, offset + length) on the disk, without waiting.
    void startWriting(qint64 offset, qint64 length)
    {
        ::sync_file_range(m_fd, offset, length, SYNC_FILE_RANGE_WRITE);
    }

    // Adds the bytes of [offset, offset + length) to `digest`; false with
    // errno set when they cannot be read.
    bool readInto(Digest& digest, qint64 offset, qint64 length)
    {
        // The range goes on the disk first (no file lock is held for this: a
        // direct read of pages still to be written would write them itself,
        // holding the lock the copy's writes need), then its pages leave the
        // page cache: a file system that serves some direct reads through the
        // cache, or one without direct reads, has to read them from the disk.
        // Nothing reads a backup soon, so the pages are not wanted there
        // anyway (they would push out pages of files in use, and a cached
        // file is slower to delete when this backup is rotated out).
        ::sync_file_range(m_fd, offset, length,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER);
        ::posix_fadvise(m_fd, offset, length, POSIX_FADV_DONTNEED);
        if (!(m_async.available() ? readAsync(offset, length) : readPlain(offset, length)))
            return false;
        digest.add(m_buffer.data(), size_t(length));
        return true;
    }

private:
    qint64 wanted(qint64 length) const
    {
        // Direct reads ask for whole blocks; the end of the file cuts the last one short.
        return m_direct ? ((length + qint64(kAlign) - 1) / qint64(kAlign)) * qint64(kAlign)
                        : length;
    }

    bool readAsync(qint64 offset, qint64 length)
    {
        if (m_async.read(m_fd, m_buffer.data(), offset, length, wanted(length))) {
            m_readOnce = true;
            return true;
        }
        if (errno == EAGAIN) // no room for the requests now: read this step plainly
            return readPlain(offset, length);
        if (errno == EINVAL && m_direct && !m_readOnce)
            return reopenCached() && readPlain(offset, length);
        return false;
    }

    bool readPlain(qint64 offset, qint64 length)
    {
        qint64 got = 0;
        while (got < length) {
            const ssize_t n =
                ::pread(m_fd, m_buffer.data() + got, size_t(wanted(length - got)), offset + got);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EINVAL && m_direct && !m_readOnce && got == 0) {
                    if (!reopenCached())
                        return false;
                    continue;
                }
                return false;
            }
            if (n == 0) {
                errno = EIO; // shorter than what was written
                return false;
            }
            m_readOnce = true;
            got += std::min<qint64>(n, length - got);
            if (m_direct && got < length && (n % qint64(kAlign)) != 0) {
                errno = EIO;
                return false;
            }
        }
        return true;
    }

    // This file system takes no direct reads: the steps are read through the
    // page cache, whose pages of each step were dropped before it is read.
    bool reopenCached()
    {
        ::close(m_fd);
        m_fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
        m_direct = false;
        return m_fd >= 0;
    }

    QByteArray m_path;
    AlignedBuffer m_buffer;
    AsyncReads m_async;
    int m_fd = -1;
    bool m_direct = false;
    bool m_readOnce = false; // a direct read worked: a later EINVAL is a failure
};

} // namespace

void setCopyFaultForTesting(qint64 afterBytes)
{
    g_faultAfter = afterBytes;
}

void setBeforeReadBackForTesting(ReadBackHook hook)
{
    readBackHook() = std::move(hook);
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

    // A second thread starts putting each written step on the disk at once
    // and reads the steps back from the disk behind the writing, so that the
    // disk writes and reads at once and the copying never waits for the disk:
    // with O_DIRECT where the file system allows it, else after the step's
    // cached pages were dropped. Never from the page cache.
    ReadBack back(dst);
    if (!back.open())
        fail(QStringLiteral("无法打开"), destination, errno);

    Digest sourceDigest, copyDigest;
    AlignedBuffer buffer{size_t(kCopyPiece)};

    std::mutex mutex;
    std::condition_variable changed;
    qint64 written = 0; // bytes the writer has handed to the file
    bool allWritten = false;
    bool stop = false;   // the copy failed: the reader ends
    qint64 verified = 0; // bytes read back
    int readError = 0;
    const ReadBackHook hook = readBackHook();
    std::thread reader([&] {
        qint64 flushing = 0; // bytes whose writing to the disk was started
        while (verified < total) {
            const qint64 length = std::min(kStep, total - verified);
            qint64 ready = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock,
                             [&] { return stop || allWritten || written >= verified + length; });
                if (stop)
                    return;
                ready = written;
            }
            if (ready > flushing) {
                back.startWriting(flushing, ready - flushing);
                flushing = ready;
            }
            if (hook)
                hook(destination, verified, length);
            if (!back.readInto(copyDigest, verified, length)) {
                readError = errno ? errno : EIO;
                return;
            }
            verified += length;
        }
    });
    struct JoinReader
    {
        std::thread& reader;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        ~JoinReader()
        {
            if (!reader.joinable())
                return;
            {
                std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            changed.notify_all();
            reader.join();
        }
    } joinReader{reader, mutex, changed, stop};

    if (progress)
        progress(0, total);
    qint64 done = 0;
    bool kernelCopy = true;
    while (done < total) {
        qint64 step = std::min(kStep, total - done);
        if (faultAfter >= 0 && done + step > faultAfter) {
            step = faultAfter - done;
            if (step <= 0)
                fail(QStringLiteral("无法写入"), destination, ENOSPC);
        }
        // The step goes in pieces that stay in the processor's cache from
        // the reading through the digest to the writing.
        for (qint64 at = done; at < done + step; at += kCopyPiece) {
            const qint64 piece = std::min(kCopyPiece, done + step - at);
            qint64 moved = 0;
            while (moved < piece) {
                const ssize_t n =
                    ::pread(in.get(), buffer.data() + moved, size_t(piece - moved), at + moved);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    fail(QStringLiteral("无法读取"), source, errno);
                }
                if (n == 0)
                    throw Error(QStringLiteral("复制 %1 时文件变短了")
                                    .arg(QDir::toNativeSeparators(source)));
                moved += n;
            }
            sourceDigest.add(buffer.data(), size_t(piece));
            // The kernel copies the same bytes from the cached source (one
            // copy less than writing the buffer); where it cannot, the buffer
            // is written. A source that changed in between fails the read-back.
            qint64 copied = 0;
            while (kernelCopy && copied < piece) {
                loff_t from = at + copied, to = at + copied;
                const ssize_t n =
                    ::copy_file_range(in.get(), &from, out.get(), &to, size_t(piece - copied), 0);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    if (at == 0 && copied == 0 &&
                        (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                         errno == EOPNOTSUPP)) {
                        kernelCopy = false; // this pair of file systems needs the buffer
                        break;
                    }
                    fail(QStringLiteral("无法写入"), destination, errno);
                }
                if (n == 0)
                    throw Error(QStringLiteral("复制 %1 时文件变短了")
                                    .arg(QDir::toNativeSeparators(source)));
                copied += n;
            }
            if (!kernelCopy && (::lseek(out.get(), at, SEEK_SET) < 0 ||
                                !writeAll(out.get(), buffer.data(), size_t(piece))))
                fail(QStringLiteral("无法写入"), destination, errno);
        }
        done += step;
        {
            std::lock_guard<std::mutex> lock(mutex);
            written = done;
        }
        changed.notify_all();
        if (progress)
            progress(done, total);
    }
    if (::fsync(out.get()) != 0)
        fail(QStringLiteral("无法写入"), destination, errno);
    {
        std::lock_guard<std::mutex> lock(mutex);
        allWritten = true;
    }
    changed.notify_all();
    reader.join();
    if (out.release() != 0)
        fail(QStringLiteral("无法写入"), destination, errno);
    if (readError != 0)
        fail(QStringLiteral("无法读取"), destination, readError);
    if (verified != total || sourceDigest.result() != copyDigest.result())
        throw Error(
            QStringLiteral("从磁盘读回的副本 %1 与原文件 %2 不一致")
                .arg(QDir::toNativeSeparators(destination), QDir::toNativeSeparators(source)));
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
