/*
 * Turns stored picture bytes into pixmaps, maps file extensions to the picture class names stored
 * with those bytes, and draws a fixed placeholder. decodeStoredPicture and pictureTypeForExtension
 * use the same class names, and formatOf turns a class name into a Qt image format.
 */
#include "common/core/StoredPicture.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace rudu {

namespace {
const char* formatOf(const QString& typeName)
{
    // Trimmed so a class name stored with padding still matches. The comparison stays
    // case-sensitive.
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
    // Reached both when the named format fails and when formatOf gave no format, so a "TMetafile"
    // entry is still tried as BMP. An image still null here gives a null pixmap.
    if (image.isNull())
        image.loadFromData(data, "BMP");
    return QPixmap::fromImage(image);
}

QString pictureTypeForExtension(const QString& extension)
{
    // Lowercased so ".JPG" and ".Jpeg" match. The extension must include its leading dot, so "jpg"
    // alone returns empty.
    const QString ext = extension.toLower();
    if (ext == QStringLiteral(".jpg") || ext == QStringLiteral(".jpeg"))
        return QStringLiteral("TJPEGImage");
    if (ext == QStringLiteral(".emf") || ext == QStringLiteral(".wmf"))
        return QStringLiteral("TMetafile");
    if (ext == QStringLiteral(".bmp"))
        return QStringLiteral("TBitmap");
    if (ext == QStringLiteral(".ico"))
        return QStringLiteral("TIcon");
    return QString();
}

QPixmap placeholderPicture()
{
    // The gradient runs top to bottom over the full 107-pixel height.
    QPixmap pm(160, 107);
    QLinearGradient g(0, 0, 0, 107);
    g.setColorAt(0, QColor(0xee, 0xf4, 0xfb));
    g.setColorAt(1, QColor(0xc9, 0xdc, 0xf0));
    QPainter p(&pm);
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(0x5b, 0x7d, 0xa8));
    QFont f;
    f.setPixelSize(28);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("文集"));
    return pm;
}

} // namespace rudu
