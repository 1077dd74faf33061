/*
 * Brings picture files into the program's Images folder and names them. copyIntoImages() makes the
 * path absolute and leaves a file that is already there as it is. Any other file is copied into
 * the folder, created if needed, under a name built from the clock and the path length.
 * copyIntoImagesOrWarn() turns a failure into a warning box. The clock is a replaceable function
 * so that tests get fixed names.
 */
#include "editing/ImagesFolder.h"

#include "common/core/ProgramFolder.h"
#include "common/widgets/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rudu::window {

namespace {
std::function<QDateTime()>& clock()
{
    // Empty until a test sets it; imagesClockNow() then falls back to the current local time.
    static std::function<QDateTime()> c;
    return c;
}

// From the last dot of the file name on, with the dot ("" without one).
QString extensionOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the file name is searched, so a dot in a folder name never counts: "/my.dir/pic" gives
    // an empty string and "/a/b.tar.gz" gives ".gz".
    return dot < 0 ? QString() : name.mid(dot);
}

QString fullPath(const QString& path)
{
    return QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath();
}
} // namespace

QString imagesFolder()
{
    return ProgramFolder() + QStringLiteral("Images/");
}

bool isInImagesFolder(const QString& path)
{
    // fullPath() makes the path absolute with forward slashes, so relative paths and backslash
    // paths still compare against the folder.
    return QFileInfo(fullPath(path)).path() == ProgramFolder() + QStringLiteral("Images");
}

QString generatedImageName(const QString& path, const QDateTime& when, bool lowerCaseExtension)
{
    const QString extension = extensionOf(path);
    return when.toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QString::number(path.length()) +
           (lowerCaseExtension ? extension.toLower() : extension);
}

void setImagesClockForTesting(std::function<QDateTime()> c)
{
    clock() = std::move(c);
}

QDateTime imagesClockNow()
{
    return clock() ? clock()() : QDateTime::currentDateTime();
}

ImagesCopy copyIntoImages(const QString& path, bool lowerCaseExtension)
{
    ImagesCopy result;
    const QString source = fullPath(path);
    if (isInImagesFolder(source)) {
        result.ok = true;
        result.fileName = QFileInfo(source).fileName();
        return result;
    }
    const QString folder = imagesFolder();
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("不能建立文件夹 ") + QDir::toNativeSeparators(folder);
        return result;
    }
    // The name is built from the native-separator absolute path, so its length digits count the
    // full path rather than what the caller passed.
    result.fileName =
        generatedImageName(QDir::toNativeSeparators(source), imagesClockNow(), lowerCaseExtension);
    const QString target = folder + result.fileName;
    // An older file with the same name is removed first, because QFile::copy does not overwrite.
    QFile::remove(target);
    QFile in(source);
    if (!in.copy(target)) {
        result.error = in.errorString();
        return result;
    }
    result.ok = true;
    return result;
}

bool copyIntoImagesOrWarn(const QString& path, bool lowerCaseExtension, QString* address)
{
    const ImagesCopy copy = copyIntoImages(path, lowerCaseExtension);
    if (!copy.ok) {
        ShowMessBox(MB_ICONWARNING,
                    QStringLiteral("复制文件失败：") + QDir::toNativeSeparators(path) +
                        QStringLiteral("\r") + copy.error,
                    QStringLiteral("系统提示"), MB_OK);
        return false;
    }
    *address = copy.address();
    return true;
}

QString pictureFileFilter()
{
    return QStringLiteral("图片文件 (*.jpg *.jpeg *.gif *.png *.bmp *.ico);;所有文件 (*.*)");
}

} // namespace rudu::window
