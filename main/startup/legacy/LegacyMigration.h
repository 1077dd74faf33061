#pragma once

#include "startup/legacy/LegacyReaderSource.h"
#include "startup/legacy/LegacyTableSource.h"
#include "common/core/RuduError.h"

#include <functional>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace rudu::storage {
class Connection;
}

namespace rudu::startup {

// What the login dialog shows while an old installation is migrated: a bar
// for the rows of the current table, a bar for the tables, and the busy
// indicator while a table is being opened. Every member may be left empty.
struct LegacyCopyProgress
{
    std::function<void(int maximum)> setRowMaximum;   // the table's row count
    std::function<void(int value)> setRowValue;       // 0-based position of the row just saved
    std::function<void(int maximum)> setTableMaximum; // the number of tables copied (7)
    std::function<void(int value)> setTableValue;     // 1-based position of the table just copied
    std::function<void()> letMessagesRun;             // keep the windows painting
    std::function<void(bool shown)> setBusy;          // busy indicator around opening a table
};

// The tables copied from the old file, in this order.
const QStringList& LegacyTableOrder();

// An old text longer than the target column holds.
class LegacyValueTooWide : public Error
{
public:
    LegacyValueTooWide(const QString& table, int row, const QString& column, int length,
                       int maximum);
    QString table;
    int row;        // 1-based position in the old table
    QString column; // as the target names it
    int length;     // characters
    int maximum;    // characters the column holds
};

// Copies the old tables into the collection database, all of it in one
// transaction: an error leaves the target as it was and is thrown
// (rudu::Error, LegacyValueTooWide before a text would be cut, or
// storage::DbError from the database). `beforeCommit`, when given, runs after
// every row was written and before the commit; an error it throws rolls the
// copy back. A table the source lacks is skipped. Of each row, every column
// whose name (in any letter case) the target table also has is copied; other
// columns are left out. In QMSX_denglu, QMSX_gongyong and QMSX_xitongdenglu a
// row without ID gets its 1-based position. A row whose key the target table
// already held before the copy (the default group and the settings row a new
// database is shipped with) takes the old row's values instead of being added
// a second time; all other rows are added.
void CopyLegacyData(LegacyTableSource& source, storage::Connection& target,
                    const LegacyCopyProgress& progress = {},
                    const std::function<void()>& beforeCommit = {});

// The steps of MigrateLegacyFile, so that the caller can tell the failures apart.
enum class LegacyStage
{
    HeaderGuard,
    Open,
    Copy,
    ValueTooWide, // an old text does not fit its column; nothing was copied
};

class LegacyMigrationError : public Error
{
public:
    LegacyMigrationError(LegacyStage stage, const QString& message) : Error(message), m_stage(stage)
    {
    }
    LegacyStage stage() const { return m_stage; }

private:
    LegacyStage m_stage;
};

enum class LegacyMigrationResult
{
    NoLegacyFile, // no "QMSX.myw" in the program folder: nothing to do
    Migrated,     // copied, and the old file moved into "DataBackup"
};

// The name of the old data file in the program folder.
QString LegacyFilePath(const QString& programFolder);

// Where a migrated old file is kept: "DataBackup" of the program folder,
// named "QMSX.myw-已导入-<date>-<time>.myw" after the time of the migration
// (a number is added when that name is taken).
QString LegacyBackupPath(const QString& programFolder, const QDateTime& when);

// Migrates "QMSX.myw" of the program folder into the connected collection
// database. The old file itself is never changed: a copy of it is brought
// into the plain header state (GuardFileHeader) and read through the reader
// process (LegacyReaderSource, under its time limit); the tables are copied
// (CopyLegacyData) and, before the copy is committed, the old file is moved
// into "DataBackup" (LegacyBackupPath), so that it is neither migrated again
// nor lost. Failures throw LegacyMigrationError naming the step; the target
// and the old file are then as they were, and the old file stays for the next
// start.
LegacyMigrationResult MigrateLegacyFile(const QString& programFolder, storage::Connection& target,
                                        const LegacyCopyProgress& progress = {},
                                        const LegacyReaderOptions& reader = {});

} // namespace rudu::startup
