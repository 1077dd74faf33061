/*
 * Turns stored picture bytes back into a pixmap, choosing the image format from the stored class
 * name, and maps file extensions to those class names for pictures being stored.
 */
#include "common/StoredPicture.h"

#include <QImage>

namespace rudu {

namespace {
const char* formatOf(const QString& typeName)
{
    const QString t = typeName.trimmed();
    if (t == QStringLiteral("TJPEGImage"))
        return "JPG";
    if (t == QStringLiteral("TBitmap"))
        return "BMP";
    if (t == QStringLiteral("TIcon"))
        return "ICO";
    return nullptr; // "TMetafile" and unknown classes: no decoder here
}
} // namespace

QPixmap decodeStoredPicture(const QByteArray& data, const QString& typeName)
{
    if (data.isEmpty())
        return QPixmap();
    QImage image;
    if (const char* format = formatOf(typeName))
        image.loadFromData(data, format);
    // When the named format fails to decode, or no format is known, a second try reads the bytes
    // as BMP; if that fails too, the pixmap is null.
    if (image.isNull())
        image.loadFromData(data, "BMP");
    return QPixmap::fromImage(image);
}

QString pictureTypeForExtension(const QString& extension)
{
    const QString ext = extension.toLower();
    if (ext == QStringLiteral(".jpg") || ext == QStringLiteral(".jpeg"))
        return QStringLiteral("TJPEGImage");
    if (ext == QStringLiteral(".emf") || ext == QStringLiteral(".wmf"))
        return QStringLiteral("TMetafile");
    if (ext == QStringLiteral(".bmp"))
        return QStringLiteral("TBitmap");
    if (ext == QStringLiteral(".ico"))
        return QStringLiteral("TIcon");
    // Unknown extensions give an empty type name.
    return QString();
}

} // namespace rudu
