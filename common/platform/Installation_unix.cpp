/*
 * Builds names for each user and program folder from the user id and a hash of the folder path.
 */
#include "common/platform/Installation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace rudu::platform {

QString installationKey(const QString& programFolder)
{
    QFileInfo info(programFolder);
    QString folder = info.canonicalFilePath();
    // A folder that does not exist has no canonical path, so the cleaned absolute path is hashed
    // instead.
    if (folder.isEmpty())
        folder = QDir::cleanPath(info.absoluteFilePath());
    // Sixteen hex digits keep 8 of SHA-1's 20 bytes. For uid 1000 the key reads "1000-" followed
    // by them.
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QString::number(::getuid()) + QLatin1Char('-') + QString::fromLatin1(digest);
}

QString installationName(const QString& prefix, const QString& programFolder)
{
    return prefix + QLatin1Char('-') + installationKey(programFolder);
}

} // namespace rudu::platform
