#pragma once

#include <functional>
#include <QDateTime>
#include <QString>

namespace rudu::window {

// The program's picture folder `Images` (program folder + "Images/"), where
// pictures, Flash movies and page backgrounds of the documents are kept. Pages
// refer to them as "Images/" + file name, relative to the display page.
QString imagesFolder();

// True when the file lies directly in the picture folder: its folder equals
// program folder + "Images", compared exactly (case-sensitive).
bool isInImagesFolder(const QString& path);

// The name a chosen file gets in the picture folder: the time as
// "yyyyMMddhhmmsszzz", the length in characters of the file's full path and
// its extension (from the last dot of the file name on), in lower case when
// `lowerCaseExtension`. C:\pic\a.JPG at 2010-12-03 14:25:01.123 gives
// "2010120314250112312.jpg" (lower case) or "2010120314250112312.JPG".
QString generatedImageName(const QString& path, const QDateTime& when, bool lowerCaseExtension);

// The clock of the generated names (local time); tests set a fixed one.
// An empty function brings back the system clock.
void setImagesClockForTesting(std::function<QDateTime()> clock);
QDateTime imagesClockNow();

// Result of bringing a chosen file into the picture folder.
struct ImagesCopy
{
    bool ok = false;
    QString fileName; // the name inside the picture folder
    QString error;    // why the copy failed
    // What a page writes: "Images/" + the name.
    QString address() const { return QStringLiteral("Images/") + fileName; }
};

// A file already in the picture folder keeps its name and nothing is copied;
// any other file is copied there under its generated name, replacing a file
// of that name. The folder is created when missing.
ImagesCopy copyIntoImages(const QString& path, bool lowerCaseExtension);

// copyIntoImages() for the insert dialogs: a failed copy is reported as a
// warning ("复制文件失败：" + the file and the reason), never left for the page
// to refer to a missing file. On success `address` is "Images/" + the name.
bool copyIntoImagesOrWarn(const QString& path, bool lowerCaseExtension, QString* address);

// The filter of the picture dialogs.
QString pictureFileFilter();

} // namespace rudu::window
