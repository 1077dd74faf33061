#pragma once

#include <QString>

namespace rudu::startup {

// Why the collection database cannot be used at start.
enum class DatabaseProblem
{
    Missing,   // "QMSX.FDB" is not in the program folder
    CannotOpen // the engine refused to open it
};

enum class RestoreOutcome
{
    NotOffered, // no backup in "DataBackup" passes the engine's check, or the file is in use
    Declined,   // the user answered "否"
    Restored,   // "QMSX.FDB" is now a copy of the backup
    Failed      // the user was told "恢复失败：" and the reason; "QMSX.FDB" is as it was
};

struct RestoreResult
{
    RestoreOutcome outcome = RestoreOutcome::NotOffered;
    QString backup;    // the backup used or offered
    QString keptAside; // the new name of the file that could not be opened
    QString error;     // the reason of a failure
};

// Puts a copy of `backup` in place of `ProgramFolder` + "QMSX.FDB": copied to
// a temporary file beside it, put on the disk and checked with the engine
// first. A database file that is there is kept under a new name
// ("QMSX_SunHuai_<date and time>.FDB"), never deleted. The backup stays.
RestoreResult RestoreFromBackup(const QString& programFolder, const QString& backup);

// For the start-up checks: takes the newest backup in "DataBackup"
// ("QMSX.FDB", else "QMSX_BenFen.FDB") whose copy the engine accepts (the
// backups themselves are only read) and, when there is one, asks the user
// (icon 32, Yes/No, caption "系统提示") whether to restore it, restores it on
// "是" and reports the result in the message box. `detail` is the engine's
// reason for a file it cannot open. Nothing is asked when there is no checked
// backup or the database file is held by another process.
RestoreResult OfferRestoreFromBackup(const QString& programFolder, DatabaseProblem problem,
                                     const QString& detail = QString());

} // namespace rudu::startup
