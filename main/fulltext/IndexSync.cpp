/*
 * Brings the text index in a folder up to the document table through the change-log table.
 * IndexKeeper::sync reads the database identity and generation, opens the folder's index if it can
 * and checks the state stored in it. When that state matches and few changes are pending, catchUp
 * applies log rows in batches and deletes each batch's rows after its commit. Otherwise, or when
 * the document count differs after a start-up catch-up, rebuild writes every row into a ".new"
 * folder, swaps it in through ".old", and drops only the log rows it read before starting. Both
 * paths read a row with recordFrom and then completeRecord before turning it into text.
 */
#include "fulltext/IndexSync.h"

#include "fulltext/TextIndex.h"
#include "storage/ChangeLog.h"
#include "storage/Connection.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace rudu::fulltext {

namespace {
// Bounds both the log rows read per catch-up round and the placeholders in one delete statement:
// 1200 generations are deleted in three statements of 500, 500 and 200.
constexpr int kBatch = 500;
// A rebuild writes what it has after this much text (keeps its memory low).
constexpr qsizetype kRebuildFlushChars = 8 * 1024 * 1024;

// The order here is the one recordFrom reads by index, 0 for ID through 7 for FILENAME; a column
// added or moved must change both.
const QString kRowColumns =
    QStringLiteral("ID, WENJIANLEIXING, TIMU, ZUOZHE, FENLEI1, HTML, NEIRONG, FILENAME");

// Without a stop flag nothing stops.
bool stopped(const SyncOptions& options)
{
    return options.stop && options.stop->load();
}

DocumentRecord recordFrom(const QSqlQuery& q)
{
    DocumentRecord r;
    r.id = q.value(0).toInt();
    // Trimmed so that comparing the kind with names such as "WJSCJ" matches a value that carries
    // trailing blanks.
    r.kind = q.value(1).toString().trimmed();
    r.title = q.value(2).toString();
    r.author = q.value(3).toString();
    r.category = q.value(4).toString();
    r.html = q.value(5).toString();
    r.content = q.value(6).toString();
    r.fileName = q.value(7).toString();
    return r;
}

// One extra query per document, and only for kinds that need the stored bytes; when the row is
// gone by then, `stored` stays empty. Favorites collect their file names in PAIXU order, matched
// on FILEID as a decimal string.
void completeRecord(storage::Connection& connection, DocumentRecord& r)
{
    if (needsStoredFile(r.kind)) {
        QSqlQuery q = connection.run(
            QStringLiteral("select OLEFILENEIRONG from \"QMSX_xiaohua\" where ID=?"), {r.id});
        if (q.next())
            r.stored = q.value(0).toByteArray();
    }
    if (r.kind == QLatin1String("WJSCJ")) {
        QSqlQuery q = connection.run(
            QStringLiteral("select FILENAME from \"FileList\" where LEIBIE='WJSCJ' and "
                           "FILEID=? order by PAIXU"),
            {QString::number(r.id)});
        while (q.next())
            r.favoriteFiles << q.value(0).toString();
    }
}

qint64 documentRows(storage::Connection& connection)
{
    // Counts only IDs above zero, the same rows the rebuild scans and TextIndex::replace accepts,
    // so the count comparison in sync compares like with like.
    QSqlQuery q =
        connection.run(QStringLiteral("select count(*) from \"QMSX_xiaohua\" where ID > 0"));
    return q.next() ? q.value(0).toLongLong() : 0;
}

qint64 pendingChanges(storage::Connection& connection)
{
    QSqlQuery q = connection.run(QStringLiteral("select count(*) from \"QMSX_quanwenlog\""));
    return q.next() ? q.value(0).toLongLong() : 0;
}

// Three gives "?,?,?". Both callers pass at least one, since an empty batch never reaches them.
QString placeholders(qsizetype n)
{
    QString s;
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

// Forgets the log rows with these generations (and only these: a change
// committed later with a smaller one stays for the next catch-up).
void dropLogRows(storage::Connection& connection, const QVector<qint64>& generations)
{
    for (qsizetype start = 0; start < generations.size(); start += kBatch) {
        const QVector<qint64> part = generations.mid(start, kBatch);
        QVariantList values;
        for (qint64 g : part)
            values << g;
        connection.run(QStringLiteral("delete from \"QMSX_quanwenlog\" where GEN in (") +
                           placeholders(part.size()) + QLatin1Char(')'),
                       values);
    }
}

QVector<qint64> allLogRows(storage::Connection& connection)
{
    QVector<qint64> rows;
    QSqlQuery q = connection.run(QStringLiteral("select GEN from \"QMSX_quanwenlog\""));
    while (q.next())
        rows << q.value(0).toLongLong();
    return rows;
}

void removeFolder(const QString& path)
{
    if (QFileInfo::exists(path))
        QDir(path).removeRecursively();
}

// Returns Rebuilt after the swap, or Stopped with the old index and every log row left untouched.
SyncOutcome rebuild(storage::Connection& connection, const QString& folder,
                    const QString& databaseId, const SyncOptions& options)
{
    // Built beside the live index, so searches keep using the old one until the rename.
    const QString fresh = folder + QStringLiteral(".new");
    removeFolder(fresh);
    // What the log holds now is in the rows read below; the generation is
    // read before them, so nothing committed later is counted as held.
    const QVector<qint64> seen = allLogRows(connection);
    const qint64 generation = storage::changeLogGeneration(connection);
    // At least one, so the percentage never divides by zero. With no documents the loop does not
    // run and progress reports only 100.
    const qint64 total = qMax<qint64>(1, documentRows(connection));
    {
        // The index lives in this block so that it is closed, and its files released, before the
        // folder is renamed.
        TextIndex index(fresh);
        QSqlQuery q = connection.run(QStringLiteral("select ") + kRowColumns +
                                     QStringLiteral(" from \"QMSX_xiaohua\" where ID > 0"));
        qint64 done = 0;
        qsizetype sinceFlush = 0;
        int lastPercent = -1;
        while (q.next()) {
            // Leaves a half-built ".new" folder, which the next rebuild deletes first.
            if (stopped(options))
                return SyncOutcome::Stopped;
            DocumentRecord r = recordFrom(q);
            completeRecord(connection, r);
            const DocumentText text = documentText(r, options.office);
            index.replace(r.id, text);
            sinceFlush += text.heading.size() + text.body.size();
            // Writes out what is held every 8M characters, so memory stays bounded on large
            // collections.
            if (sinceFlush > kRebuildFlushChars) {
                index.flush();
                sinceFlush = 0;
            }
            ++done;
            // With 250 documents, the fifth gives 2. A value is reported only when it changes, and
            // capped at 99 so that 100 comes only after the swap.
            const int percent = int(done * 100 / total);
            if (percent != lastPercent && options.progress) {
                lastPercent = percent;
                options.progress(qMin(percent, 99));
            }
        }
        // Stores the generation read before the scan. Changes committed during the scan keep their
        // log rows and are applied again by the next catch-up, which only rewrites documents.
        index.setState({databaseId, generation});
        index.flush();
    }
    // The finished index takes the place of the old one.
    const QString old = folder + QStringLiteral(".old");
    removeFolder(old);
    // When the old index cannot be moved aside, it is deleted so that the rename below can take
    // its place.
    if (QFileInfo::exists(folder) && !QDir().rename(folder, old))
        removeFolder(folder);
    if (!QDir().rename(fresh, folder))
        throw Error(QStringLiteral("全文索引无法替换: %1").arg(folder));
    removeFolder(old);
    // Only the rows seen before the scan; later ones stay for the catch-up.
    dropLogRows(connection, seen);
    if (options.progress)
        options.progress(100);
    return SyncOutcome::Rebuilt;
}

// Applies the log's pending changes in batches, each one commit of the index
// with its generation.
SyncOutcome catchUp(storage::Connection& connection, TextIndex& index, IndexState state,
                    const SyncOptions& options)
{
    // Stays UpToDate when the first batch is already empty.
    SyncOutcome outcome = SyncOutcome::UpToDate;
    for (;;) {
        if (stopped(options))
            return SyncOutcome::Stopped;
        QVector<qint64> generations;
        QVector<int> ids;
        {
            // At most kBatch rows, lowest generation first.
            QSqlQuery q =
                connection.run(QStringLiteral("select first %1 GEN, DOCID from \"QMSX_quanwenlog\" "
                                              "order by GEN")
                                   .arg(kBatch));
            while (q.next()) {
                generations << q.value(0).toLongLong();
                ids << q.value(1).toInt();
            }
        }
        if (generations.isEmpty())
            return outcome;
        // A document changed several times in one batch is read and written once, from its current
        // row.
        QSet<int> unique(ids.begin(), ids.end());
        const QVector<int> distinct(unique.begin(), unique.end());
        QHash<int, DocumentRecord> present;
        {
            QVariantList values;
            for (int id : distinct)
                values << id;
            QSqlQuery q =
                connection.run(QStringLiteral("select ") + kRowColumns +
                                   QStringLiteral(" from \"QMSX_xiaohua\" where ID in (") +
                                   placeholders(distinct.size()) + QLatin1Char(')'),
                               values);
            while (q.next()) {
                DocumentRecord r = recordFrom(q);
                present.insert(r.id, r);
            }
        }
        index.begin();
        for (int id : distinct) {
            auto it = present.find(id);
            // Absent from the table means deleted, so it leaves the index.
            if (it == present.end()) {
                index.remove(id);
                continue;
            }
            completeRecord(connection, *it);
            index.replace(id, documentText(*it, options.office));
        }
        // qMax keeps the stored generation from going back when the batch holds only smaller ones.
        state.generation =
            qMax(state.generation, *std::max_element(generations.begin(), generations.end()));
        index.setState(state);
        // The index commits before the log rows are deleted. If the delete fails, the rows are
        // applied again, which only rewrites or removes the same documents.
        index.commit();
        dropLogRows(connection, generations);
        outcome = SyncOutcome::CaughtUp;
    }
}
} // namespace

// "D:/a/QMSX.FDB" gives "D:/a/QMSX.idx". completeBaseName drops only the last suffix, so "a.b.FDB"
// gives "a.b.idx".
QString indexFolderFor(const QString& databasePath)
{
    const QFileInfo info(databasePath);
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".idx"));
}

// A keeper used once, so the index is closed when this returns.
SyncOutcome syncIndex(storage::Connection& connection, const QString& folder,
                      const SyncOptions& options)
{
    IndexKeeper keeper(folder);
    return keeper.sync(connection, options);
}

IndexKeeper::IndexKeeper(QString folder) : m_folder(std::move(folder)) {}

IndexKeeper::~IndexKeeper() = default;

void IndexKeeper::close()
{
    m_index.reset();
}

SyncOutcome IndexKeeper::sync(storage::Connection& connection, const SyncOptions& options)
{
    const QString& folder = m_folder;
    const QString databaseId = storage::changeLogIdentity(connection);
    // Without an identity no stored state can ever match, so this fails rather than rebuilding
    // every time.
    if (databaseId.isEmpty())
        throw Error(QStringLiteral("数据库没有文档变更记录"));
    const qint64 generation = storage::changeLogGeneration(connection);

    IndexState state;
    if (!m_index && QFileInfo::exists(folder)) {
        try {
            // Opened without creating, so a missing or unreadable index falls through to a
            // rebuild.
            m_index = std::make_unique<TextIndex>(folder, false);
        } catch (const Error&) {
            m_index.reset(); // damaged: made anew
        }
    }
    if (m_index) {
        try {
            state = m_index->state();
        } catch (const Error&) {
            m_index.reset();
        }
    }
    // A generation below zero means no state was ever written. One above the database's means the
    // index is ahead of it. More pending changes than rebuildAbove make a rebuild cheaper than a
    // catch-up.
    const bool usable = m_index && state.databaseId == databaseId && state.generation >= 0 &&
                        state.generation <= generation &&
                        pendingChanges(connection) <= options.rebuildAbove;
    if (usable) {
        try {
            const SyncOutcome outcome = catchUp(connection, *m_index, state, options);
            if (outcome == SyncOutcome::Stopped)
                return outcome;
            if (!options.checkCount)
                return outcome;
            // The log tells every change since; a count that differs means it
            // was bypassed (the triggers were off, the file was replaced).
            const qint64 rows = documentRows(connection);
            // When changes arrived after the catch-up, the counts may differ for that reason
            // alone, so the comparison waits for the next call.
            if (m_index->documentCount() == rows || pendingChanges(connection) > 0)
                return outcome; // a change since the catch-up is the next one's
        } catch (const Error&) {
            // Reset before rethrowing, so the next call opens the index again from disk.
            m_index.reset(); // the next call opens it again (or rebuilds it)
            throw;
        }
    }
    // Released before the rebuild, so the writer no longer holds the folder that the rename
    // replaces.
    m_index.reset();
    return rebuild(connection, folder, databaseId, options);
}

} // namespace rudu::fulltext
