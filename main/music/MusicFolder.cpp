/*
 * Maps stored music file names to paths in the program's music folder, refusing any name that
 * could reach outside it, formats durations as hour, minute and second text, and reconciles the
 * database with the folder's contents. The reconcile pass walks the playlist rows and then the
 * documents inside one transaction, deleting or clearing entries whose file is missing, and
 * commits only after both passes finish.
 */
#include "music/MusicFolder.h"

#include "common/core/ProgramFolder.h"
#include "storage/Command.h"
#include "storage/Connection.h"
#include "storage/DataSet.h"

#include <QFileInfo>

namespace rudu::media {

QString MusicFolder()
{
    return ProgramPath(QStringLiteral("MyMiuce/"));
}

bool isBareFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Both separators and NUL are refused on every platform, so an accepted name always joins as
    // one component under the music folder.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString musicFilePath(const QString& storedName)
{
    // Callers must treat the empty result as "no file"; musicFileExists checks for it before
    // touching the file system.
    return isBareFileName(storedName) ? MusicFolder() + storedName : QString();
}

bool musicFileExists(const QString& storedName)
{
    const QString path = musicFilePath(storedName);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString TimeText(qint64 milliseconds)
{
    if (milliseconds < 0)
        milliseconds = 0;
    qint64 s = milliseconds / 1000;
    const qint64 rest = milliseconds % 1000;
    // Ties go to the even second: 2500 ms stays 2 s, giving "00:00:02", while 3500 ms becomes 4 s.
    if (rest > 500 || (rest == 500 && (s % 2) == 1))
        ++s;
    // The width is a minimum and hours are not wrapped, so 360000000 ms gives "100:00:00".
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

MusicCheckResult reconcileMusicWithFolder(storage::Connection& connection)
{
    MusicCheckResult result;
    // Without the folder nothing is checked and both counts stay 0.
    if (!QFileInfo(MusicFolder()).isDir())
        return result;

    storage::TransactionScope transaction(connection);

    storage::DataSet list(&connection);
    list.setCommandText(QStringLiteral("select ID, FILENAME from \"FileList\" where LEIBIE='yinyuelist' order by PAIXU"));
    list.open();
    list.first();
    // Only kept rows advance the cursor with next(); after a delete the loop relies on the data
    // set's position following the removed row.
    while (!list.eof()) {
        if (!musicFileExists(list.field(QStringLiteral("FILENAME")).asString())) {
            list.deleteRecord();
            ++result.playlistRowsRemoved;
        } else {
            list.next();
        }
    }

    storage::DataSet documents(&connection);
    documents.setCommandText(
        QStringLiteral("select ID, YINYUE from \"QMSX_xiaohua\" where  coalesce(YINYUE,'')<>''"));
    documents.open();
    for (documents.first(); !documents.eof(); documents.next()) {
        if (!musicFileExists(documents.field(QStringLiteral("YINYUE")).asString())) {
            documents.edit();
            documents.setValue(QStringLiteral("YINYUE"), QString());
            documents.post();
            ++result.documentsCleared;
        }
    }
    // Reached only when both passes complete; an exception thrown earlier leaves the scope
    // uncommitted.
    transaction.commit();
    return result;
}

} // namespace rudu::media
