#include "common/platform/NamedLock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace rudu::platform {

// Every holder keeps a shared flock on one file. A process that can take the
// lock exclusively is alone, so the lock did not exist before it; otherwise
// someone else holds it. Either way the holder then keeps a shared lock, so
// that the lock exists while any holder runs, like a named mutex handle.
NamedLock::NamedLock(const QString& name)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + name + QStringLiteral(".lock"));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_alreadyExisted = false;
    } else {
        m_alreadyExisted = true;
    }
    ::flock(m_fd, LOCK_SH | LOCK_NB);
}

NamedLock::~NamedLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace rudu::platform
