/*
 * Wraps one Qt QIBASE connection per Connection object and sends every statement through run. The
 * Qt connection name adds the object's address to the given name, so two objects with the same
 * name never share a link. run reconnects a link marked lost before use and sorts failures into a
 * lost link, a lock conflict or a plain error. m_inTransaction decides whether a retry is allowed.
 * Table descriptions are cached per name until disconnect or forgetTableInfo.
 */
#include "storage/Connection.h"
#include "storage/CollectionLocation.h"
#include "storage/EngineProcess.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <ibase.h>

namespace rudu::storage {

namespace {
const QString kDriver = QStringLiteral("QIBASE");

// Maps the catalogue's field type and sub-type codes to ColumnKind. Type 261 is text only with
// sub-type 1, any other sub-type is binary, and unknown types are Other.
ColumnKind kindOf(int type, int subType)
{
    switch (type) {
    case 7:
        return ColumnKind::SmallInt;
    case 8:
        return ColumnKind::Integer;
    case 16:
        return ColumnKind::BigInt;
    case 10:
        return ColumnKind::Float;
    case 27:
        return ColumnKind::Double;
    case 14:
    case 37:
        return ColumnKind::Text;
    case 35:
        return ColumnKind::Timestamp;
    case 12:
        return ColumnKind::Date;
    case 13:
        return ColumnKind::Time;
    case 23:
        return ColumnKind::Boolean;
    case 261:
        return subType == 1 ? ColumnKind::TextBlob : ColumnKind::BinaryBlob;
    default:
        return ColumnKind::Other;
    }
}
} // namespace

// Driver text "Unable to execute query" and engine text "lock conflict" give both on two lines,
// driver text first. When the engine text already contains the driver text, only the engine text
// is kept.
QString errorText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty())
        return driver;
    if (!driver.isEmpty() && !text.contains(driver))
        text = driver + QLatin1Char('\n') + text;
    return text;
}

// The comparison ignores case; the first matching column wins, and -1 means none matched.
int TableInfo::columnIndex(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Connection::Connection(const QString& name)
    : m_name(name),
      m_connectionName(name + QLatin1Char('#') + QString::number(reinterpret_cast<quintptr>(this), 16))
{
}

Connection::~Connection()
{
    disconnect();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

bool Connection::isServer() const
{
    // An address starting with '/' is a local path and an empty one is the embedded file; only a
    // valid host:path address counts as a server.
    return !m_databaseName.startsWith(QLatin1Char('/')) &&
           CollectionLocation::isValidAddress(m_databaseName) &&
           !m_databaseName.trimmed().isEmpty();
}

bool Connection::driverAvailable()
{
    return QSqlDatabase::isDriverAvailable(kDriver);
}

void Connection::shutdownEngine()
{
    // Closes every open QIBASE connection in the process, not only this one, before shutting the
    // client library down.
    runWithinDetachBound([] {
        for (const QString& name : QSqlDatabase::connectionNames()) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.driverName() == kDriver && db.isOpen())
                db.close();
        }
        fb_shutdown(0, fb_shutrsn_app_stopped);
    });
}

void Connection::connect()
{
    // disconnect first clears the table cache and the transaction flag. An existing Qt connection
    // of this name is reused with the new settings, and m_lost is cleared only after a successful
    // open.
    disconnect();
    prepareEngine();
    if (!driverAvailable())
        throw DbError(QStringLiteral("数据库驱动程序不可用 (%1)").arg(kDriver));
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName) ? QSqlDatabase::database(m_connectionName, false)
                                                                : QSqlDatabase::addDatabase(kDriver, m_connectionName);
    db.setDatabaseName(m_databaseName);
    db.setUserName(m_userName);
    db.setPassword(m_password);
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    if (!db.open())
        throw DbError(errorText(db.lastError()));
    m_lost = false;
}

void Connection::disconnect()
{
    m_tables.clear();
    m_inTransaction = false;
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            runWithinDetachBound([&db] { db.close(); });
    }
}

bool Connection::isConnected() const
{
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    if (!isConnected())
        throw DbError(QStringLiteral("数据库连接未打开"));
    return QSqlDatabase::database(m_connectionName, false);
}

void Connection::beginTransaction()
{
    ensureLink();
    QSqlDatabase db = database();
    if (!db.transaction())
        throw DbError(errorText(db.lastError()));
    m_inTransaction = true;
}

void Connection::commit()
{
    QSqlDatabase db = database();
    // The flag is cleared before committing, so a failed commit does not leave the connection
    // counted as inside a transaction.
    m_inTransaction = false;
    if (!db.commit())
        throw DbError(errorText(db.lastError()));
}

void Connection::rollback()
{
    // Never throws: the result is ignored, and a closed link is left alone.
    m_inTransaction = false;
    if (isConnected())
        database().rollback();
}

bool isLockConflict(const QString& engineText)
{
    return engineText.contains(QLatin1String("deadlock"), Qt::CaseInsensitive) ||
           engineText.contains(QLatin1String("update conflicts with concurrent update"),
                               Qt::CaseInsensitive) ||
           engineText.contains(QLatin1String("lock conflict"), Qt::CaseInsensitive);
}

bool isConnectionLost(const QString& engineText)
{
    static const char* const signs[] = {"Error reading data from the connection",
                                        "Error writing data to the connection",
                                        "connection lost to database",
                                        "connection shutdown",
                                        "Unable to complete network request",
                                        "connection rejected by remote interface"};
    for (const char* sign : signs)
        if (engineText.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    return false;
}

void Connection::reconnect()
{
    // Marked lost before reopening, so if the open below throws, the next ensureLink tries again.
    m_lost = true;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.isOpen())
        runWithinDetachBound([&db] { db.close(); });
    m_inTransaction = false;
    db.setDatabaseName(m_databaseName);
    db.setUserName(m_userName);
    db.setPassword(m_password);
    if (!db.open())
        throw DbError(QStringLiteral("无法重新连接文集服务器：") + QLatin1Char('\r') +
                      errorText(db.lastError()));
    m_lost = false;
    // Callbacks run only after a successful reopen; the change watcher, for one, subscribes again
    // here.
    for (const auto& callback : m_reconnected)
        callback();
}

void Connection::ensureLink()
{
    // Only an added Qt connection can be reopened; without one, the caller's call to database()
    // throws.
    if (m_lost && QSqlDatabase::contains(m_connectionName))
        reconnect();
}

QSqlQuery Connection::run(const QString& sql, const QVariantList& values)
{
    ensureLink();
    bool reopened = false;
    for (int attempt = 0;; ++attempt) {
        // A new query is made for each attempt, because a reconnection replaces the link that
        // database() returns.
        QSqlQuery q(database());
        q.setForwardOnly(true);
        const bool prepared = q.prepare(sql);
        if (prepared) {
            for (const QVariant& v : values)
                q.addBindValue(v);
            if (q.exec())
                return q;
        }
        const QString text = errorText(q.lastError());
        if (isServer() && isConnectionLost(text)) {
            const bool inTransaction = m_inTransaction;
            // The link is marked lost even when this call throws, so the caller's next statement
            // reconnects first through ensureLink.
            m_lost = true;
            m_inTransaction = false;
            // A read outside a transaction is tried once more on a new link.
            if (!inTransaction && !reopened &&
                sql.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive)) {
                reopened = true;
                reconnect();
                continue;
            }
            throw DbError(QStringLiteral("与文集服务器的连接中断，这次的修改没有保存。") +
                          QLatin1Char('\r') + text);
        }
        // On a server, a statement of its own transaction that met another
        // machine's lock is tried again a few times; within a caller's
        // transaction the caller decides (the work before it would have to be
        // redone). The embedded file has no other machines.
        if (!prepared || !isLockConflict(text) || m_inTransaction || !isServer())
            throw DbError(text);
        // Only a prepared statement's lock conflict on a server, outside a caller's transaction,
        // gets here. With kLockRetries of 3, the statement runs three times with sleeps of 100 and
        // then 200 ms, and the third conflict throws.
        if (attempt + 1 >= kLockRetries)
            throw DbError(QStringLiteral("数据正被其他电脑上的用户修改，请稍后再试。") +
                          QLatin1Char('\r') + text);
        QThread::msleep(100 * (attempt + 1));
    }
}

const TableInfo& Connection::tableInfo(const QString& table)
{
    // Looked up by the exact name given, so the same table asked for in other letter case gets its
    // own entry.
    auto it = m_tables.constFind(table);
    if (it != m_tables.constEnd())
        return it.value();

    TableInfo info;
    info.name = table;
    // Field names are trimmed because the catalogue stores them padded; the columns come in their
    // defined order.
    QSqlQuery q = run(QStringLiteral(
                          "select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, "
                          "f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf "
                          "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                          "where rf.RDB$RELATION_NAME = ? order by rf.RDB$FIELD_POSITION"),
                      {table});
    while (q.next()) {
        ColumnInfo c;
        c.name = q.value(0).toString();
        c.kind = kindOf(q.value(1).toInt(), q.value(2).toInt());
        c.length = q.value(3).toInt();
        info.columns << c;
    }
    // A missing table throws before anything is cached, so a later call asks the catalogue again.
    if (info.columns.isEmpty())
        throw DbError(QStringLiteral("表 \"%1\" 不存在").arg(table));
    q = run(QStringLiteral("select trim(s.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS rc "
                           "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
                           "where rc.RDB$RELATION_NAME = ? and rc.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                           "order by s.RDB$FIELD_POSITION"),
            {table});
    // Key columns come in index segment order; a table without a primary key leaves the list
    // empty.
    while (q.next())
        info.primaryKey << q.value(0).toString();
    return m_tables.insert(table, info).value();
}

TransactionScope::TransactionScope(Connection& connection) : m_connection(connection)
{
    // Only the outermost scope begins and owns the transaction. A nested scope joins it, and that
    // scope's commit or destruction only marks it done, leaving the decision to the outer scope.
    if (!m_connection.inTransaction()) {
        m_connection.beginTransaction();
        m_owner = true;
    }
}

TransactionScope::~TransactionScope()
{
    // An owning scope destroyed without a commit rolls back, as when an exception leaves it.
    if (m_owner && !m_done)
        m_connection.rollback();
}

void TransactionScope::commit()
{
    // If the commit throws, m_done stays false and the destructor rolls back; a second commit does
    // nothing.
    if (m_owner && !m_done)
        m_connection.commit();
    m_done = true;
}

} // namespace rudu::storage
