#pragma once

#include "startup/DiskCopy.h"

#include <QString>

namespace rudu::startup {

class ExitNotice;

// The values of `TuiChuBackup` (section "XiTongSheZhi" of "update\Update.ini").
inline const QString kBeiFen = QStringLiteral("BeiFen");             // always back up
inline const QString kNoBeiFen = QStringLiteral("NoBeiFen");         // never
inline const QString kTiXingBeiFen = QStringLiteral("TiXingBeiFen"); // ask

// Files of the backup folder `ProgramFolder` + "DataBackup".
QString backupFolder(const QString& programFolder);
QString newestBackupPath(const QString& programFolder); // DataBackup/QMSX.FDB
QString olderBackupPath(const QString& programFolder);  // DataBackup/QMSX_BenFen.FDB

// The question asked when `ExitBackupMode` is "TiXingBeiFen".
QString exitBackupQuestion();

// Decides on the exit backup: "BeiFen" backs up, "TiXingBeiFen" asks (icon 32,
// Yes/No, caption "系统提示") and backs up on "是", any other value does not.
bool DecideExitBackup(const QString& exitBackupMode);

// Opens the database file with the embedded engine on a connection of its
// own, reads the catalogue and the collection's version record, and closes
// it. Empty text when the engine accepts the file, else the reason.
QString checkDatabaseFile(const QString& path);

struct BackupResult
{
    bool ok = false;
    QString error; // the reason when not ok
};

// Backs up `ProgramFolder` + "QMSX.FDB", which must be closed (the program's
// connection disconnected): copies it to a temporary file in "DataBackup",
// puts it on the disk, checks that the copy read back from the disk equals
// the source (copyFileToDisk), checks the copy with the engine and only then rotates
// the backups (the newest becomes "QMSX_BenFen.FDB", dropping the older one)
// and gives the copy the name "QMSX.FDB". When anything fails both earlier
// backups stay as they were and the temporary file is removed.
BackupResult MakeCheckedBackup(const QString& programFolder, const CopyProgress& progress = {});

// Files at least this large show the copy's progress in the exit notice.
inline constexpr qint64 kProgressShownFrom = qint64(64) << 20;

enum class ExitBackupOutcome
{
    NotWanted, // the mode or the user said no
    Done,
    Failed // the user was told "备份失败：" and the reason
};

// The backup steps of the closing sequence, after the database was
// disconnected: the decision by `exitBackupMode`, the checked backup of the
// program folder's database with its progress in `notice` (or, when the user
// cannot see that one, in an exit notice of its own on the screen) and the
// message when it failed.
ExitBackupOutcome RunExitBackup(const QString& exitBackupMode, ExitNotice* notice = nullptr);

} // namespace rudu::startup
