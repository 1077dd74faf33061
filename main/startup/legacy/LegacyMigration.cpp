/*
 * Imports the tables of an old data file into the current database. MigrateLegacyFile copies the
 * file to a temporary folder, brings the copy's header into its plain state and opens it with the
 * reader. CopyLegacyData then copies a fixed list of tables inside one transaction, where
 * copyTable updates rows with a matching single-column key and appends the rest. Just before the
 * commit the old file moves into DataBackup. A failure during the copy moves it back and rethrows
 * as a LegacyMigrationError whose stage tells the caller how to report it.
 */
#include "startup/legacy/LegacyMigration.h"

#include "startup/FileGuard.h"

#include "storage/Connection.h"
#include "storage/DataSet.h"
#include "storage/SqlText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace rudu::startup {

namespace {

// Tables whose old rows may lack an ID; such a row gets its 1-based position.
bool numbersMissingIds(const QString& table)
{
    // Only these three tables number a missing ID; the others keep it as it is.
    return table == QStringLiteral("QMSX_denglu") || table == QStringLiteral("QMSX_gongyong") ||
           table == QStringLiteral("QMSX_xitongdenglu");
}

bool isWholeNumberKind(storage::ColumnKind kind)
{
    return kind == storage::ColumnKind::Integer || kind == storage::ColumnKind::SmallInt ||
           kind == storage::ColumnKind::BigInt;
}

// A key value in a form that compares equal for equal keys of either side.
QString keyText(const QVariant& value, storage::ColumnKind kind)
{
    // A key read as the text "07" and one read as the integer 7 both give "7", so old and new rows
    // match; values that are not numbers fall back to toString.
    if (isWholeNumberKind(kind)) {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (ok)
            return QString::number(n);
    }
    return value.toString();
}

// The call overloads skip empty callbacks, so every progress member is optional.
void call(const std::function<void()>& f)
{
    if (f)
        f();
}

void call(const std::function<void(int)>& f, int value)
{
    if (f)
        f(value);
}

// Shows the busy indicator for the life of the scope.
class BusyScope
{
public:
    // It holds a reference to the callback, which must therefore outlive the scope. close() may
    // end the indicator early, and the destructor then does nothing, but an exception leaving the
    // scope still hides it.
    explicit BusyScope(const std::function<void(bool)>& setBusy) : m_setBusy(setBusy)
    {
        if (m_setBusy)
            m_setBusy(true);
    }
    ~BusyScope() { close(); }
    void close()
    {
        if (m_setBusy && !m_closed)
            m_setBusy(false);
        m_closed = true;
    }

private:
    const std::function<void(bool)>& m_setBusy;
    bool m_closed = false;
};

// Characters as the database counts them (code points).
int characterCount(const QString& text)
{
    // A low surrogate after a high surrogate is not counted, so a pair counts once; "a" plus one
    // emoji gives 2 where QString::size() gives 3.
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate())
            ++n;
    return n;
}

// Writes old rows into the open target data set. With a single-column primary key, it first
// indexes the existing rows by key text, and each old row then edits the row with the same key or
// is appended. Text longer than its column throws LegacyValueTooWide before that row is written,
// and a failed post throws Error.
void copyTable(const QString& table, const QVector<QVariantMap>& rows, storage::DataSet& target,
               storage::Connection& connection, const LegacyCopyProgress& progress)
{
    // Rows the target held before the copy, by key.
    const storage::TableInfo& info = connection.tableInfo(table);
    int keyField = -1;
    // A composite or missing key disables matching, so every row is appended.
    if (info.primaryKey.size() == 1)
        keyField = target.fieldIndex(info.primaryKey.first());
    const storage::ColumnKind keyKind =
        keyField >= 0 ? target.fieldDef(keyField).kind : storage::ColumnKind::Other;
    QHash<QString, int> existing;
    if (keyField >= 0)
        for (int r = 0; r < target.recordCount(); ++r)
            existing.insert(keyText(target.valueAt(r, keyField), keyKind), r);

    // The longest text each target field holds.
    QHash<int, int> textLimits;
    for (const storage::ColumnInfo& column : info.columns) {
        const int field = target.fieldIndex(column.name);
        // Only text columns with a positive length get a limit; other fields are not measured.
        if (field >= 0 && column.kind == storage::ColumnKind::Text && column.length > 0)
            textLimits.insert(field, column.length);
    }

    const int idField = numbersMissingIds(table) ? target.fieldIndex(QStringLiteral("ID")) : -1;
    call(progress.setRowMaximum, int(rows.size()));
    for (int position = 0; position < rows.size(); ++position) {
        QHash<int, QVariant> values; // target field -> value
        const QVariantMap& row = rows.at(position);
        for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
            const int field = target.fieldIndex(it.key());
            // Old columns the target lacks, and read-only fields, are dropped.
            if (field < 0 || !target.fieldDef(field).writable)
                continue;
            const auto limit = textLimits.constFind(field);
            if (limit != textLimits.constEnd() && !it.value().isNull()) {
                const int length = characterCount(it.value().toString());
                if (length > limit.value())
                    throw LegacyValueTooWide(table, position + 1, target.fieldDef(field).name,
                                             length, limit.value());
            }
            values.insert(field, it.value());
        }
        // A null or missing ID becomes the 1-based position, so the third row gets ID 3. This
        // happens before the key lookup, so when ID is the key, that number also picks the row to
        // update.
        if (idField >= 0 && values.value(idField).isNull())
            values.insert(idField, position + 1);

        const QVariant key = keyField >= 0 ? values.value(keyField) : QVariant();
        const auto match =
            key.isNull() ? existing.constEnd() : existing.constFind(keyText(key, keyKind));
        if (match != existing.constEnd()) {
            target.setRecNo(match.value() + 1);
            target.edit();
        } else {
            target.append();
        }
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            target.fieldByIndex(it.key()).setValue(it.value());
        if (!target.post())
            throw Error(QStringLiteral("表 %1 的第 %2 行未能保存").arg(table).arg(position + 1));
        call(progress.letMessagesRun);
        // Reports the 0-based position of the row just written.
        call(progress.setRowValue, position);
    }
}

} // namespace

// The message names all five values, and the same values stay in fields for callers.
LegacyValueTooWide::LegacyValueTooWide(const QString& table_, int row_, const QString& column_,
                                       int length_, int maximum_)
    : Error(QStringLiteral(
                "旧数据中表 %1 第 %2 行的字段 %3 有 %4 个字符，超过新数据库能保存的 %5 个字符")
                .arg(table_)
                .arg(row_)
                .arg(column_)
                .arg(length_)
                .arg(maximum_)),
      table(table_), row(row_), column(column_), length(length_), maximum(maximum_)
{
}

// Tables are copied in this order. Names in the old file are matched case-insensitively, and
// tables it lacks are skipped.
const QStringList& LegacyTableOrder()
{
    static const QStringList order = {
        QStringLiteral("FileList"),          QStringLiteral("MyVistion"),
        QStringLiteral("QMSX_denglu"),       QStringLiteral("QMSX_gongyong"),
        QStringLiteral("QMSX_leibie"),       QStringLiteral("QMSX_xiaohua"),
        QStringLiteral("QMSX_xitongdenglu"),
    };
    return order;
}

// Every table is written inside one transaction, and commit is reached only after beforeCommit
// returns. An exception from any table or from beforeCommit leaves the scope without committing.
void CopyLegacyData(LegacyTableSource& source, storage::Connection& target,
                    const LegacyCopyProgress& progress, const std::function<void()>& beforeCommit)
{
    const QStringList present = source.tableNames();
    const QStringList& order = LegacyTableOrder();
    call(progress.setTableMaximum, int(order.size()));
    call(progress.setRowValue, 0);
    call(progress.setTableValue, 0);
    call(progress.letMessagesRun);

    storage::TransactionScope transaction(target);
    storage::DataSet dataSet(&target);
    for (int t = 0; t < order.size(); ++t) {
        const QString& table = order.at(t);
        const auto found = std::find_if(present.begin(), present.end(), [&](const QString& name) {
            return name.compare(table, Qt::CaseInsensitive) == 0;
        });
        if (found == present.end())
            continue;

        // The busy indicator covers reading the old rows and opening the target, and it is closed
        // before the row-by-row copy.
        BusyScope busy(progress.setBusy);
        const QVector<QVariantMap> rows = source.rows(*found);
        // The query uses the list's spelling of the name, quoted, while the rows are read under
        // the old file's own spelling.
        dataSet.setCommandText(QStringLiteral("select * from ") + storage::quoteIdentifier(table) +
                               QLatin1Char(' '));
        dataSet.open();
        busy.close();

        copyTable(table, rows, dataSet, target, progress);
        dataSet.close();
        call(progress.setTableValue, t + 1);
    }
    call(beforeCommit);
    transaction.commit();
}

QString LegacyFilePath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("QMSX.myw"));
}

QString LegacyBackupPath(const QString& programFolder, const QDateTime& when)
{
    const QDir backup(QDir(programFolder).filePath(QStringLiteral("DataBackup")));
    const QString stem =
        QStringLiteral("QMSX.myw-已导入-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = backup.filePath(stem + QStringLiteral(".myw"));
    // Gives stem.myw first, then stem-2.myw, stem-3.myw and so on until a name is free.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = backup.filePath(stem + QStringLiteral("-%1.myw").arg(n));
    return path;
}

LegacyMigrationResult MigrateLegacyFile(const QString& programFolder, storage::Connection& target,
                                        const LegacyCopyProgress& progress,
                                        const LegacyReaderOptions& reader)
{
    const QString path = LegacyFilePath(programFolder);
    // Returns NoLegacyFile without touching the target when there is no old file.
    if (!QFile::exists(path))
        return LegacyMigrationResult::NoLegacyFile;

    // The old file stays untouched until the copy is complete: the reader
    // works on a copy, which is the one brought into the plain state.
    QTemporaryDir work;
    const QString copy = work.filePath(QStringLiteral("QMSX.myw"));
    if (!work.isValid() || !QFile::copy(path, copy))
        throw LegacyMigrationError(LegacyStage::Copy,
                                   QStringLiteral("无法复制旧数据文件 %1").arg(path));
    // The copy is made writable for its owner, so GuardFileHeader can change it even when the
    // original was read-only.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    try {
        GuardFileHeader(copy, GuardDirection::Plain);
    } catch (const Error& e) {
        throw LegacyMigrationError(LegacyStage::HeaderGuard, e.message());
    }

    LegacyReaderOptions options = reader;
    // The reader uses the progress message pump unless the options already supply one.
    if (!options.letMessagesRun)
        options.letMessagesRun = progress.letMessagesRun;
    LegacyReaderSource source(copy, options);
    try {
        // Asking for the names opens the file before any transaction starts. A file the reader
        // cannot read is reported as the Open stage, and any other error as Copy.
        source.tableNames();
    } catch (const LegacyFileUnreadable& e) {
        throw LegacyMigrationError(LegacyStage::Open, e.message());
    } catch (const Error& e) {
        throw LegacyMigrationError(LegacyStage::Copy, e.message());
    }

    // Moved into the backup folder just before the commit, and back when the
    // commit fails: a committed copy never leaves the old file in place to be
    // migrated a second time, and a failed one never loses it.
    const QString backup = LegacyBackupPath(programFolder, QDateTime::currentDateTime());
    bool moved = false;
    const auto moveAside = [&] {
        // Fails when the backup folder cannot be made or the rename fails. It runs inside
        // CopyLegacyData before the commit, so such a failure leaves the transaction uncommitted.
        if (!QDir().mkpath(QFileInfo(backup).absolutePath()) || !QFile::rename(path, backup))
            throw Error(QStringLiteral("无法把旧数据文件 %1 移入 %2").arg(path, backup));
        moved = true;
    };
    const auto moveBack = [&] {
        // The rename back is not checked.
        if (moved)
            QFile::rename(backup, path);
    };
    try {
        CopyLegacyData(source, target, progress, moveAside);
    } catch (const LegacyValueTooWide& e) {
        moveBack();
        throw LegacyMigrationError(LegacyStage::ValueTooWide, e.message());
    } catch (const Error& e) {
        moveBack();
        throw LegacyMigrationError(LegacyStage::Copy, e.message());
    } catch (const std::exception& e) {
        moveBack();
        throw LegacyMigrationError(LegacyStage::Copy, QString::fromLocal8Bit(e.what()));
    }
    call(progress.letMessagesRun);
    return LegacyMigrationResult::Migrated;
}

} // namespace rudu::startup
