/*
 * Keeps PDF previews in a cache folder under a key derived from document content. keyFor hashes a
 * document's bytes with SHA-256 and appends its lowercased suffix. lookup returns the kept file
 * and refreshes its modification time. store copies a new preview in under a temporary name,
 * renames it into place and then trims the folder to the kMaxPreviews newest files, so recency is
 * tracked only by file modification times. setFolderForTesting redirects all of these calls.
 */
#include "viewers/office/PreviewCache.h"

#include "common/core/RuduError.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace rudu::PreviewCache {

namespace {
QString& testFolder()
{
    // Empty text means the usual folder is used.
    static QString folder;
    return folder;
}

QString previewPath(const QString& key)
{
    return QDir(folder()).filePath(key + QStringLiteral(".pdf"));
}

void dropOldest()
{
    QDir dir(folder());
    // QDir::Time sorts the newest first, so with 70 previews the entries from index 64 on, the 6
    // oldest, are removed; ".part" files are not counted.
    const QFileInfoList previews =
        dir.entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
    for (qsizetype i = kMaxPreviews; i < previews.size(); ++i)
        QFile::remove(previews.at(i).absoluteFilePath());
}
} // namespace

QString folder()
{
    if (!testFolder().isEmpty())
        return testFolder();
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // writableLocation can return empty text; the temporary folder is then used instead.
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/rudu");
    return base + QStringLiteral("/ole-preview");
}

void setFolderForTesting(const QString& folder)
{
    testFolder() = folder;
}

QString keyFor(const QString& documentPath)
{
    QFile file(documentPath);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取文件:") + file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the file to its end; a read error throws rather than yielding a partial hash.
    if (!hash.addData(&file))
        throw Error(QStringLiteral("无法读取文件:") + file.errorString());
    // The type takes part: the same bytes may read differently as another type.
    const QString type = QFileInfo(documentPath).suffix().toLower();
    // "Report.DOCX" yields 64 hex digits followed by "-docx"; a file without suffix yields the
    // hash alone.
    return QString::fromLatin1(hash.result().toHex()) +
           (type.isEmpty() ? QString() : QLatin1Char('-') + type);
}

QString lookup(const QString& key)
{
    const QString path = previewPath(key);
    QFile file(path);
    // An empty file counts as no preview.
    if (!file.exists() || file.size() == 0)
        return QString();
    // Recently shown previews are the last to be dropped.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    return path;
}

QString store(const QString& key, const QString& preview)
{
    if (!QDir().mkpath(folder()))
        return QString();
    const QString target = previewPath(key);
    const QString partial = target + QStringLiteral(".part");
    // A leftover from an earlier attempt is removed, since QFile::copy does not overwrite.
    QFile::remove(partial);
    if (!QFile::copy(preview, partial))
        return QString();
    // QFile::rename fails when the target exists, so the old preview is removed first.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return QString();
    }
    // The new file is the newest, so trimming keeps it.
    dropOldest();
    return target;
}

} // namespace rudu::PreviewCache
