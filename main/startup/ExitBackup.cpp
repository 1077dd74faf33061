/*
 * Decides whether to back up at exit and makes a checked backup of the program folder's database
 * in "DataBackup". The database is copied to a temporary file with copyFileToDisk and opened by
 * the engine to check it, and only then are the backups rotated: the copy takes the newest name
 * and the previous newest becomes the older one. Where the file system allows a second name, the
 * previous newest is also linked under a pending name, so it always has a name; a pending file
 * left by an interrupted run is settled at the start of the next one. RunExitBackup picks the
 * server's backup or the local copy and shows progress for large files.
 */
#include "startup/ExitBackup.h"
#include "startup/ServerBackup.h"
#include "storage/DataModule.h"

#include "common/widgets/MyFun.h"
#include "common/core/ProgramFolder.h"
#include "common/core/RuduError.h"
#include "common/core/SystemIni.h"
#include "common/widgets/MessageBox.h"
#include "startup/ExitNotice.h"
#include "storage/Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <memory>

namespace rudu::startup {

namespace {

const QString kDatabaseName = QStringLiteral("QMSX.FDB");

QString folderFile(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

// Removes a file of our own making; a name that cannot be removed is reported.
void removeOwnFile(const QString& path)
{
    // A missing file is not an error; only a file that exists and cannot be removed throws.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw Error(QStringLiteral("无法删除临时文件 %1").arg(QDir::toNativeSeparators(path)));
}

// Used on failure paths, where the earlier error is the one reported, so a failed removal is
// ignored.
void removeQuietly(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace

QString backupFolder(const QString& programFolder)
{
    return folderFile(programFolder, QStringLiteral("DataBackup"));
}

QString newestBackupPath(const QString& programFolder)
{
    return folderFile(backupFolder(programFolder), kDatabaseName);
}

QString olderBackupPath(const QString& programFolder)
{
    return folderFile(backupFolder(programFolder), QStringLiteral("QMSX_BenFen.FDB"));
}

QString exitBackupQuestion()
{
    return QStringLiteral("立刻备份数据更安全，但如果数据量较大可能需要一段时间才能正常退出系统!"
                          "\r\r立刻备份数据吗？");
}

// Every other value, including kNoBeiFen and an empty string, means no backup.
bool DecideExitBackup(const QString& exitBackupMode)
{
    if (exitBackupMode == kBeiFen)
        return true;
    if (exitBackupMode == kTiXingBeiFen)
        return ShowMessBox(MB_ICONQUESTION, exitBackupQuestion(), QStringLiteral("系统提示"),
                           MB_YESNO) == IDSHI;
    return false;
}

QString checkDatabaseFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return QStringLiteral("找不到文件 %1").arg(QDir::toNativeSeparators(path));
    // Exceptions from connecting or querying become the returned reason, so only an accepted file
    // gives empty text.
    try {
        storage::Connection check(QStringLiteral("DatabaseFileCheck"));
        check.setDatabaseName(path);
        check.setUserName(QStringLiteral("SYSDBA"));
        check.setPassword(secrets::databasePassword());
        check.connect();
        {
            // Statements end before the connection closes: the engine
            // refuses to detach while one of their transactions is open.
            QSqlQuery catalogue = check.run(QStringLiteral("select count(*) from RDB$RELATIONS"));
            // No row, or a count of zero or less, both mean the catalogue is empty.
            if (!catalogue.next() || catalogue.value(0).toInt() <= 0)
                return QStringLiteral("数据库的系统表是空的");
            QSqlQuery version =
                check.run(QStringLiteral("select VISTION from \"MyVistion\" where WENJIANNAME=?"),
                          {QStringLiteral("DateBaseVis")});
            version.next(); // a missing version record is upgraded at login, not damage
        }
        // Disconnecting inside the try means a failure to detach is also reported as a problem
        // with the file.
        check.disconnect();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what()).trimmed();
    }
    return QString();
}

BackupResult MakeCheckedBackup(const QString& programFolder, const CopyProgress& progress)
{
    BackupResult result;
    const QString database = folderFile(programFolder, kDatabaseName);
    const QString folder = backupFolder(programFolder);
    const QString newest = newestBackupPath(programFolder);
    const QString older = olderBackupPath(programFolder);
    const QString temp = folderFile(folder, QStringLiteral("QMSX_Temp.FDB"));
    const QString pending = folderFile(folder, QStringLiteral("QMSX_BenFen_Temp.FDB"));

    // Set before the copy because copyFileToDisk leaves a partly written destination for the
    // caller. It is cleared once temp has been renamed to newest, so the catch then leaves the new
    // backup alone.
    bool tempMade = false;
    try {
        if (!QFileInfo(database).isFile())
            throw Error(
                QStringLiteral("找不到数据库文件 %1").arg(QDir::toNativeSeparators(database)));
        if (IsFileLocked(database))
            throw Error(QStringLiteral("数据库文件 %1 仍在使用中或不可读写")
                            .arg(QDir::toNativeSeparators(database)));
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
            throw Error(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder)));

        // A rotation cut short leaves the previous newest backup under the
        // pending name: finish it first, so that it is never lost.
        if (QFileInfo::exists(pending)) {
            // If both names are the same file, the run stopped after the link but before temp
            // replaced newest, so the pending name is only a spare link. Otherwise pending holds
            // the previous newest, which becomes the older backup.
            if (sameFile(pending, newest))
                removeOwnFile(pending);
            else
                replaceFile(pending, older);
        }
        removeOwnFile(temp);

        tempMade = true;
        copyFileToDisk(database, temp, progress);
        const QString problem = checkDatabaseFile(temp);
        if (!problem.isEmpty())
            throw Error(QStringLiteral("备份文件未通过数据库检查：%1").arg(problem));
        // The file must be free before it is renamed, so a check connection that still holds it
        // counts as a failure.
        if (IsFileLocked(temp))
            throw Error(QStringLiteral("数据库引擎没有释放备份文件"));
        syncFile(temp); // the engine may have written to the copy while checking it

        if (QFileInfo::exists(newest)) {
            // After the link, pending and newest both name the previous backup. Replacing newest
            // leaves that backup under pending, and the rename to older then drops the previous
            // older backup.
            if (addFileName(newest, pending)) {
                // The previous newest backup keeps a name at every moment.
                try {
                    replaceFile(temp, newest);
                } catch (...) {
                    // Only the extra link is removed; the previous newest still has its own name.
                    removeQuietly(pending);
                    throw;
                }
                tempMade = false;
                replaceFile(pending, older);
            } else {
                // Without a second name, the previous newest moves to older first, so the newest
                // name is empty until temp takes it.
                replaceFile(newest, older);
                try {
                    replaceFile(temp, newest);
                } catch (...) {
                    QFile::rename(older, newest); // the newest backup keeps its name
                    throw;
                }
                tempMade = false;
            }
        } else {
            replaceFile(temp, newest);
            tempMade = false;
        }
        // Makes the renames durable, not only the file contents.
        syncFolder(folder);
        result.ok = true;
    } catch (const std::exception& e) {
        if (tempMade)
            removeQuietly(temp);
        result.error = QString::fromUtf8(e.what()).trimmed();
    }
    return result;
}

ExitBackupOutcome RunExitBackup(const QString& exitBackupMode, ExitNotice* notice)
{
    if (!DecideExitBackup(exitBackupMode))
        return ExitBackupOutcome::NotWanted;

    const QString programFolder = ProgramFolder();
    std::unique_ptr<ExitNotice> ownNotice;
    ExitNotice* shown = nullptr;
    auto progress = [&](qint64 done, qint64 total) {
        // Small files copy quickly and show no notice. For example, a 10 MiB database is below the
        // 64 MiB limit.
        if (total < kProgressShownFrom)
            return;
        if (!shown) {
            // The notice is chosen on the first progress call that is shown. The caller's notice
            // is used only when the user can see it.
            if (notice && notice->seenByUser()) {
                shown = notice;
            } else {
                ownNotice = std::make_unique<ExitNotice>();
                ownNotice->placeAndShow();
                shown = ownNotice.get();
            }
        }
        shown->setProgress(done, total);
    };
    // A collection on a server is backed up by the server's backup service.
    const storage::TDataModule_SJMK* dm = storage::TDataModule_SJMK::instance();
    // The server path gets no progress callback, so it never shows a notice of its own.
    const BackupResult result =
        dm && dm->ADOConnection_BenDi.isServer()
            ? MakeServerBackup(programFolder, {dm->ADOConnection_BenDi.databaseName(),
                                               dm->ADOConnection_BenDi.userName(),
                                               dm->ADOConnection_BenDi.password()})
            : MakeCheckedBackup(programFolder, progress);
    // The notice this function opened is closed before any failure message appears.
    ownNotice.reset();
    if (result.ok)
        return ExitBackupOutcome::Done;
    ShowMessBox(MB_ICONERROR, QStringLiteral("备份失败：") + result.error,
                QStringLiteral("系统提示"), MB_OK);
    return ExitBackupOutcome::Failed;
}

} // namespace rudu::startup
