/*
 * Restores the collection database from a backup in two steps: prepareCopy copies the backup to
 * one fixed temporary name beside the database, lets the engine check the copy and puts it on the
 * disk; swapInCopy then moves the present database aside under a time-stamped name and renames the
 * copy into its place. RestoreFromBackup runs both at once, while OfferRestoreFromBackup prepares
 * each candidate, asks the user and only then swaps, so the prepared temporary file is the state
 * shared between the two calls and must not be replaced in between. Errors travel as exceptions
 * and reach RestoreResult.error through failed.
 */
#include "startup/BackupRestore.h"

#include "common/widgets/MyFun.h"
#include "common/core/RuduError.h"
#include "common/widgets/MessageBox.h"
#include "common/core/Ignore.h"
#include "startup/DiskCopy.h"
#include "startup/ExitBackup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rudu::startup {

namespace {

QString databasePath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("QMSX.FDB"));
}

QString restoreTempPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("QMSX_HuiFu_Temp.FDB"));
}

QString keptAsideName(const QString& programFolder)
{
    // The stamp has one-second resolution; a name already taken gets a counter, so a second
    // restore within the same second yields QMSX_SunHuai_<stamp>_2.FDB, then _3.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    QString name = QStringLiteral("QMSX_SunHuai_%1.FDB").arg(stamp);
    for (int n = 2; QFileInfo::exists(QDir(programFolder).filePath(name)); ++n)
        name = QStringLiteral("QMSX_SunHuai_%1_%2.FDB").arg(stamp).arg(n);
    return QDir(programFolder).filePath(name);
}

// Copies the backup beside the database under a temporary name, puts it on
// the disk and lets the engine check the copy (the backup itself is only
// read). Throws rudu::Error with the reason; the temporary file is then gone.
void prepareCopy(const QString& programFolder, const QString& backup)
{
    const QString temp = restoreTempPath(programFolder);
    // A temporary file left from an earlier run is removed first; if it cannot be, nothing else is
    // touched.
    if (QFileInfo::exists(temp) && !QFile::remove(temp))
        throw Error(QStringLiteral("无法删除临时文件 %1").arg(QDir::toNativeSeparators(temp)));
    try {
        BusyIndicatorGuard busy;
        copyFileToDisk(backup, temp);
        // An empty text means the engine accepted the copy.
        const QString problem = checkDatabaseFile(temp);
        if (!problem.isEmpty())
            throw Error(QStringLiteral("备份文件未通过数据库检查：%1").arg(problem));
        syncFile(temp);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

// Puts the prepared copy in place of the database; the database file that is
// there keeps a new name.
void swapInCopy(const QString& programFolder, RestoreResult& result)
{
    const QString database = databasePath(programFolder);
    const QString temp = restoreTempPath(programFolder);
    try {
        // With no database file (the Missing case) nothing is moved aside and keptAside stays
        // empty.
        if (QFileInfo::exists(database)) {
            const QString aside = keptAsideName(programFolder);
            replaceFile(database, aside);
            // Recorded at once so the handler below knows there is a file to move back.
            result.keptAside = aside;
        }
        try {
            replaceFile(temp, database);
        } catch (...) {
            // When placing the copy fails, the set-aside file is renamed back to the database name
            // and keptAside is cleared; if that rename fails too, keptAside still names where the
            // old file is.
            if (!result.keptAside.isEmpty() && QFile::rename(result.keptAside, database))
                result.keptAside.clear();
            throw;
        }
        syncFolder(programFolder);
    } catch (...) {
        // Removing the temporary file also runs when it was already renamed into place, where
        // there is nothing left to remove.
        QFile::remove(temp);
        throw;
    }
}

// The result comes by value, so the backup and keptAside set before the failure stay in what is
// returned.
RestoreResult failed(RestoreResult result, const std::exception& e)
{
    result.outcome = RestoreOutcome::Failed;
    result.error = QString::fromUtf8(e.what()).trimmed();
    return result;
}

} // namespace

RestoreResult RestoreFromBackup(const QString& programFolder, const QString& backup)
{
    RestoreResult result;
    result.backup = backup;
    try {
        // A database held by another process is neither moved nor replaced.
        if (IsFileLocked(databasePath(programFolder)))
            throw Error(QStringLiteral("数据库文件 %1 正被使用")
                            .arg(QDir::toNativeSeparators(databasePath(programFolder))));
        prepareCopy(programFolder, backup);
        swapInCopy(programFolder, result);
        result.outcome = RestoreOutcome::Restored;
    } catch (const std::exception& e) {
        return failed(result, e);
    }
    return result;
}

RestoreResult OfferRestoreFromBackup(const QString& programFolder, DatabaseProblem problem,
                                     const QString& detail)
{
    RestoreResult result;
    if (IsFileLocked(databasePath(programFolder)))
        return result;
    // Newest first; the first candidate whose copy passes is taken and its prepared temporary file
    // stays for swapInCopy, while a failed one leaves no temporary file behind.
    for (const QString& candidate :
         {newestBackupPath(programFolder), olderBackupPath(programFolder)}) {
        if (!QFileInfo(candidate).isFile())
            continue;
        if (ignoreErrors<std::exception>("a damaged backup is passed over and left as it is",
                                         [&] { prepareCopy(programFolder, candidate); })) {
            result.backup = candidate;
            break;
        }
    }
    // No checked backup: the result stays NotOffered and nothing is asked.
    if (result.backup.isEmpty())
        return result;

    const QString caption = QStringLiteral("系统提示");
    QString question = problem == DatabaseProblem::Missing
                           ? QStringLiteral("系统缺少文件:QMSX.FDB！")
                           : QStringLiteral("数据库文件QMSX.FDB无法打开！");
    // The engine's reason is shown only for a file that cannot be opened, and only when it is not
    // blank.
    if (problem == DatabaseProblem::CannotOpen && !detail.trimmed().isEmpty())
        question += QStringLiteral("\r错误信息:") + detail.trimmed();
    const QFileInfo backup(result.backup);
    question += QStringLiteral("\r\r找到%1备份的数据(DataBackup\\%2)，要用它恢复数据吗？")
                    .arg(backup.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm")),
                         backup.fileName());
    if (problem == DatabaseProblem::CannotOpen)
        question += QStringLiteral("\r(原数据库文件将改名保存，不会删除)");
    // Any answer other than IDSHI declines, and the already prepared copy is removed.
    if (ShowMessBox(MB_ICONQUESTION, question, caption, MB_YESNO) != IDSHI) {
        QFile::remove(restoreTempPath(programFolder));
        result.outcome = RestoreOutcome::Declined;
        return result;
    }

    try {
        swapInCopy(programFolder, result);
        result.outcome = RestoreOutcome::Restored;
    } catch (const std::exception& e) {
        result = failed(result, e);
    }
    if (result.outcome == RestoreOutcome::Restored) {
        QString text = QStringLiteral("数据已从备份恢复。");
        // Empty when there was no database file or it was moved back after a failure.
        if (!result.keptAside.isEmpty())
            text += QStringLiteral("\r原数据库文件已改名保存为:%1")
                        .arg(QFileInfo(result.keptAside).fileName());
        ShowMessBox(MB_ICONINFORMATION, text, caption, MB_OK);
    } else {
        ShowMessBox(MB_ICONERROR, QStringLiteral("恢复失败：") + result.error, caption, MB_OK);
    }
    return result;
}

} // namespace rudu::startup
