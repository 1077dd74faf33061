#pragma once

#include <QString>
#include <QtGlobal>

namespace rudu::storage {
class Connection;
}

namespace rudu::media {

// The music folder "MyMiuce" of the program folder, with a trailing separator.
QString MusicFolder();

// True for a name that names a file directly inside a folder: not empty, not
// "." or "..", no folder separator of any platform.
bool isBareFileName(const QString& name);

// The music folder + a stored bare file name; empty text for a name that is
// not bare (such a name never reaches outside the music folder).
QString musicFilePath(const QString& storedName);

// True when the stored name is bare and names an existing file in the music folder.
bool musicFileExists(const QString& storedName);

// Milliseconds as "hh:mm:ss": the value rounded to whole seconds (ties to
// even), at least two digits a part (205000 gives "00:03:25"). Negative
// values count as 0.
QString TimeText(qint64 milliseconds);

// What the login's music check changed.
struct MusicCheckResult
{
    int playlistRowsRemoved = 0;
    int documentsCleared = 0;
};

// The login's music check: only when the music folder exists, deletes the
// playlist rows (FileList, LEIBIE 'yinyuelist') whose file is not in the
// folder and empties the music (YINYUE) of every document whose file is not
// there. Runs in one transaction: on a database error (DbError is thrown)
// nothing is changed.
MusicCheckResult reconcileMusicWithFolder(storage::Connection& connection);

} // namespace rudu::media
