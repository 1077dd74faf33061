/*
 * Turns a picture file or an in-memory image into the type name, stored bytes and pixmap of a
 * collection picture, or into an error text when it cannot. Files are checked by extension, size
 * and decoder before decoding. A picture wider or taller than kMaxPictureSide is decoded scaled
 * down and re-encoded in its own format, while a smaller one keeps its file bytes unchanged.
 * Images from memory are always stored as bitmaps.
 */
#include "settings/CollectionPicture.h"

#include "common/core/StoredPicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

namespace rudu::settings {

namespace {
// Every type other than the JPEG and icon types, including unknown ones, maps to the bitmap
// format.
const char* formatOf(const QString& type)
{
    if (type == QLatin1String("TJPEGImage"))
        return "jpg";
    if (type == QLatin1String("TIcon"))
        return "ico";
    return "bmp";
}
} // namespace

CollectionPicture readCollectionPicture(const QString& file)
{
    CollectionPicture result;
    const QFileInfo info(file);
    // An empty type means the extension is not a picture extension; notAPicture lets callers tell
    // this case apart from the others.
    result.type = pictureTypeForExtension(QLatin1Char('.') + info.suffix());
    if (result.type.isEmpty()) {
        result.notAPicture = true;
        result.error = QStringLiteral("不是图片文件，请重新载入图片！");
        return result;
    }
    // The metafile type is recognised but cannot be decoded here, so it fails without setting
    // notAPicture.
    if (result.type == QLatin1String("TMetafile")) {
        result.error = QStringLiteral("无法显示这个图片文件，请载入 JPG、BMP 或 ICO 图片！") +
                       QLatin1Char('\r') + file;
        return result;
    }
    // Checked on the file's size before reading, so an oversized file is never loaded into memory.
    if (info.size() > kMaxPictureFileBytes) {
        result.error = QStringLiteral("图片文件太大（超过 64 MB），请载入较小的图片！") +
                       QLatin1Char('\r') + file;
        return result;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("无法读取图片文件:") + QLatin1Char('\r') + file;
        return result;
    }
    // The raw bytes are kept so that a picture needing no scaling can be stored exactly as read.
    const QByteArray bytes = f.readAll();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The decoder is forced to the format named by the extension, so content that does not match
    // its extension fails canRead.
    QImageReader reader(&buffer, formatOf(result.type));
    // The size comes from the header before decoding, which lets the scaling be chosen up front.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) {
        result.error = QStringLiteral("无法显示这个图片文件，请载入 JPG、BMP 或 ICO 图片！") +
                       QLatin1Char('\r') + file;
        return result;
    }
    const bool large = size.width() > kMaxPictureSide || size.height() > kMaxPictureSide;
    if (large)
        reader.setScaledSize(size.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) {
        result.error = QStringLiteral("无法显示这个图片文件，请载入 JPG、BMP 或 ICO 图片！") +
                       QLatin1Char('\r') + file;
        return result;
    }
    if (large) {
        // Re-encoding makes the stored bytes match the smaller decoded image rather than the
        // original file.
        QBuffer out(&result.bytes);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, formatOf(result.type));
        if (result.type == QLatin1String("TJPEGImage"))
            writer.setQuality(90);
        if (!writer.write(image)) {
            result.error = QStringLiteral("无法显示这个图片文件，请载入 JPG、BMP 或 ICO 图片！") +
                           QLatin1Char('\r') + file;
            return result;
        }
    } else {
        result.bytes = bytes;
    }
    result.pixmap = QPixmap::fromImage(image);
    return result;
}

CollectionPicture collectionPictureFromImage(const QImage& image)
{
    CollectionPicture result;
    if (image.isNull()) {
        result.notAPicture = true;
        result.error = QStringLiteral("不是图片文件，请重新载入图片！");
        return result;
    }
    // Only an image larger than the limit on either side is scaled, smoothly and keeping its
    // proportions.
    QImage bounded = image;
    if (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide)
        bounded = image.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
    // The type is the bitmap type whatever the source image was.
    result.type = QStringLiteral("TBitmap");
    QBuffer out(&result.bytes);
    out.open(QIODevice::WriteOnly);
    if (!QImageWriter(&out, "bmp").write(bounded)) {
        result.error = QStringLiteral("无法显示这个图片，请载入 JPG、BMP 或 ICO 图片！");
        // Partial output is dropped, so a failed result holds no bytes.
        result.bytes.clear();
        return result;
    }
    result.pixmap = QPixmap::fromImage(bounded);
    return result;
}

QString extensionForPictureType(const QString& type)
{
    // The type is trimmed first; unknown types give ".bmp".
    return QLatin1Char('.') + QString::fromLatin1(formatOf(type.trimmed()));
}

} // namespace rudu::settings
