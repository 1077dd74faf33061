#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace rudu::settings {

// A picture file read for the collection's settings row: its picture class
// ("TJPEGImage", "TBitmap", "TIcon") and the bytes to store, in that class's
// file format. Large pictures are scaled down to kMaxPictureSide on their
// longer side and stored again in their format, so the row never holds an
// unbounded picture.
struct CollectionPicture
{
    QString type;
    QByteArray bytes;
    QPixmap pixmap;
    QString error;            // empty when the picture was read; else the message to show
    bool notAPicture = false; // the extension is none of the picture kinds
};

constexpr int kMaxPictureSide = 512;
constexpr qint64 kMaxPictureFileBytes = 64ll * 1024 * 1024;

CollectionPicture readCollectionPicture(const QString& file);

// A picture taken from the clipboard: bounded like a loaded one (scaled down
// to kMaxPictureSide on its longer side) and stored as "TBitmap".
CollectionPicture collectionPictureFromImage(const QImage& image);

// The file extension (".jpg", ".bmp", ".ico") of a stored picture's class.
QString extensionForPictureType(const QString& type);

} // namespace rudu::settings
