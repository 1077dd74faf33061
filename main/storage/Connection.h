#pragma once

#include "storage/DbError.h"
#include "storage/RowConflict.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <vector>

class QSqlQuery;

namespace rudu::storage {

enum class ColumnKind { Integer, SmallInt, BigInt, Float, Double, Text, Timestamp, Date, Time, Boolean, TextBlob, BinaryBlob, Other };

struct ColumnInfo
{
    QString name; // as the engine names it (upper case for plain names)
    ColumnKind kind = ColumnKind::Other;
    int length = 0; // characters, for text columns
    bool isBlob() const { return kind == ColumnKind::TextBlob || kind == ColumnKind::BinaryBlob; }
};

struct TableInfo
{
    QString name;
    QVector<ColumnInfo> columns;
    QStringList primaryKey;
    int columnIndex(const QString& name) const; // without regard to case; -1 when absent
};

// One connection to a collection database through the embedded engine.
// Statements run in their own implicit transaction unless a caller began one.
class Connection
{
public:
    explicit Connection(const QString& name = QStringLiteral("ADOConnection_BenDi"));
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setDatabaseName(const QString& path) { m_databaseName = path; }
    QString databaseName() const { return m_databaseName; }
    // True when the database name is a server address ("host[/port]:path").
    bool isServer() const;
    QString userName() const { return m_userName; }
    QString password() const { return m_password; }
    void setUserName(const QString& user) { m_userName = user; }
    void setPassword(const QString& password) { m_password = password; }

    // Opens the database; throws DbError with the engine's text on failure.
    void connect();
    void disconnect();
    bool isConnected() const;

    QSqlDatabase database() const;

    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // Columns and key of a table, read once from the engine's catalogue.
    // Throws DbError when the table does not exist.
    const TableInfo& tableInfo(const QString& table);
    // Forgets what tableInfo read, after a table was altered.
    void forgetTableInfo() { m_tables.clear(); }

    // Runs one statement with positional values; throws DbError on failure.
    // On a server: a link found broken is opened again before the next
    // statement (a read is tried again at once; a write is reported, since
    // the engine rolled it back with the link).
    QSqlQuery run(const QString& sql, const QVariantList& values = {});

    // Opens the link again when a statement found it broken. Throws DbError
    // when the server cannot be reached.
    void ensureLink();
    // Closes whatever is left of the link and opens it again; the callbacks
    // given to onReconnected run afterwards. Throws DbError on failure.
    void reconnect();
    bool linkLost() const { return m_lost; }
    void onReconnected(std::function<void()> callback)
    {
        m_reconnected.push_back(std::move(callback));
    }

    // Asked when a post finds its row changed or deleted by another
    // connection (rows are version-checked on a server). Without one such a
    // post fails with a message and the edit goes on.
    void setConflictHandler(ConflictHandler handler) { m_conflictHandler = std::move(handler); }
    const ConflictHandler& conflictHandler() const { return m_conflictHandler; }
    // How often a statement outside a transaction is tried again after a
    // lock conflict or a deadlock with another connection before it fails.
    static constexpr int kLockRetries = 3;

    // True when the Firebird driver of the SQL layer is available.
    static bool driverAvailable();

    // Detaches the program from the embedded engine before it exits: closes
    // every open database connection and shuts the engine down (its threads
    // and its hold on the database files end). Safe to call more than once
    // and when the engine was never used. Like every detach it runs within the
    // bound of setEngineDetachBound (storage/EngineProcess.h).
    static void shutdownEngine();

private:
    QString m_name;
    QString m_connectionName;
    QString m_databaseName;
    QString m_userName = QStringLiteral("SYSDBA");
    QString m_password;
    bool m_inTransaction = false;
    QHash<QString, TableInfo> m_tables;
    ConflictHandler m_conflictHandler;
    bool m_lost = false;
    std::vector<std::function<void()>> m_reconnected;
};

// True when the engine's error text tells that the link to the server broke
// (the server ended, the network went away).
bool isConnectionLost(const QString& engineText);

// True when the engine's error text tells of a lock conflict, an update
// conflict or a deadlock with another connection: trying again may succeed.
bool isLockConflict(const QString& engineText);

// Begins a transaction on the connection unless one is running; the work is
// rolled back when the scope ends without commit().
class TransactionScope
{
public:
    explicit TransactionScope(Connection& connection);
    ~TransactionScope();
    void commit();

private:
    Connection& m_connection;
    bool m_owner = false;
    bool m_done = false;
};

QString errorText(const class QSqlError& error);

} // namespace rudu::storage
