#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>

namespace rudu {

// Pictures are stored as bytes with the name of their picture class:
// "TJPEGImage", "TBitmap", "TIcon" or "TMetafile".
//
// Decodes with the named class; when that fails, as "TBitmap". A null pixmap
// means the picture cannot be shown (the caller keeps its own picture).
QPixmap decodeStoredPicture(const QByteArray& data, const QString& typeName);

// The picture class for a file extension (".jpg", ".JPEG", ...); empty for a
// file that is not a picture the program stores.
QString pictureTypeForExtension(const QString& extension);

// The picture shown where neither the document nor the collection has one
// (the main window's picture panel, the video window's picture mode).
QPixmap placeholderPicture();

} // namespace rudu
