#include "startup/legacy/LegacyMigration.h"

#include "startup/FileGuard.h"
#include "startup/legacy/MdbLegacySource.h"

#include "storage/Connection.h"
#include "storage/DataSet.h"
#include "storage/SqlText.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <memory>

namespace rudu::startup {

namespace {

// Tables whose old rows may lack an ID; such a row gets its 1-based position.
bool numbersMissingIds(const QString& table)
{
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
    if (isWholeNumberKind(kind)) {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (ok)
            return QString::number(n);
    }
    return value.toString();
}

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

void copyTable(const QString& table, const QVector<QVariantMap>& rows, storage::DataSet& target,
               storage::Connection& connection, const LegacyCopyProgress& progress)
{
    // Rows the target held before the copy, by key.
    const storage::TableInfo& info = connection.tableInfo(table);
    int keyField = -1;
    if (info.primaryKey.size() == 1)
        keyField = target.fieldIndex(info.primaryKey.first());
    const storage::ColumnKind keyKind =
        keyField >= 0 ? target.fieldDef(keyField).kind : storage::ColumnKind::Other;
    QHash<QString, int> existing;
    if (keyField >= 0)
        for (int r = 0; r < target.recordCount(); ++r)
            existing.insert(keyText(target.valueAt(r, keyField), keyKind), r);

    const int idField = numbersMissingIds(table) ? target.fieldIndex(QStringLiteral("ID")) : -1;
    call(progress.setRowMaximum, int(rows.size()));
    for (int position = 0; position < rows.size(); ++position) {
        QHash<int, QVariant> values; // target field -> value
        const QVariantMap& row = rows.at(position);
        for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
            const int field = target.fieldIndex(it.key());
            if (field >= 0 && target.fieldDef(field).writable)
                values.insert(field, it.value());
        }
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
        call(progress.setRowValue, position);
    }
}

} // namespace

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

void CopyLegacyData(LegacyTableSource& source, storage::Connection& target,
                    const LegacyCopyProgress& progress)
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

        BusyScope busy(progress.setBusy);
        const QVector<QVariantMap> rows = source.rows(*found);
        dataSet.setCommandText(QStringLiteral("select * from ") + storage::quoteIdentifier(table) +
                               QLatin1Char(' '));
        dataSet.open();
        busy.close();

        copyTable(table, rows, dataSet, target, progress);
        dataSet.close();
        call(progress.setTableValue, t + 1);
    }
    transaction.commit();
}

QString LegacyFilePath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("QMSX.myw"));
}

LegacyMigrationResult MigrateLegacyFile(const QString& programFolder, storage::Connection& target,
                                        const LegacyCopyProgress& progress)
{
    const QString path = LegacyFilePath(programFolder);
    if (!QFile::exists(path))
        return LegacyMigrationResult::NoLegacyFile;

    try {
        GuardFileHeader(path, GuardDirection::Plain);
    } catch (const Error& e) {
        throw LegacyMigrationError(LegacyStage::HeaderGuard, e.message());
    }

    std::unique_ptr<MdbLegacySource> source;
    try {
        source = std::make_unique<MdbLegacySource>(path);
    } catch (const Error& e) {
        throw LegacyMigrationError(LegacyStage::Open, e.message());
    }

    try {
        CopyLegacyData(*source, target, progress);
    } catch (const Error& e) {
        throw LegacyMigrationError(LegacyStage::Copy, e.message());
    } catch (const std::exception& e) {
        throw LegacyMigrationError(LegacyStage::Copy, QString::fromLocal8Bit(e.what()));
    }
    source.reset();
    call(progress.letMessagesRun);
    return QFile::remove(path) ? LegacyMigrationResult::Migrated
                               : LegacyMigrationResult::MigratedFileKept;
}

} // namespace rudu::startup
