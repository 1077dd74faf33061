#pragma once

// Direct access to the engine on the program's own attachment, for work the
// SQL layer cannot do in bounded memory: it reads and writes blob columns as
// whole byte arrays. Here a blob is written and read in segments, so a stored
// file of any size passes through a fixed buffer.

#include "storage/DbError.h"

#include <memory>
#include <QIODevice>
#include <QString>
#include <QVariant>

namespace rudu::storage {

class Connection;

// The engine's identifier of a stored blob (its ISC_QUAD).
struct BlobId
{
    quint32 high = 0;
    quint32 low = 0;
    bool isNull = true;
};

// A transaction of its own on the attachment of a Connection (no second
// attachment is made). It never waits for locks: a conflict is an error at
// once. Rolled back when it ends without commit().
class EngineTransaction
{
public:
    enum Mode
    {
        ReadWrite,
        ReadOnly
    };
    EngineTransaction(Connection& connection, Mode mode);
    ~EngineTransaction();
    EngineTransaction(const EngineTransaction&) = delete;
    EngineTransaction& operator=(const EngineTransaction&) = delete;

    void commit();
    void rollback();
    bool isActive() const;

    struct Handles;
    Handles& handles() const { return *d; }

private:
    std::unique_ptr<Handles> d;
};

// One statement in an engine transaction, with positional "?" parameters.
// Values: integers, text (UTF-8), null, and blob ids; results: the same.
class EngineStatement
{
public:
    EngineStatement(EngineTransaction& transaction, const QString& sql);
    ~EngineStatement();
    EngineStatement(const EngineStatement&) = delete;
    EngineStatement& operator=(const EngineStatement&) = delete;

    void bind(int index, const QVariant& value);
    void bindBlob(int index, const BlobId& id);
    // Runs the statement; a select is then read with next().
    void execute();
    bool next();
    QVariant value(int column) const;
    BlobId blob(int column) const;
    // Closes the cursor of a select so that it can run again.
    void close();
    // Rows changed by the last insert, update or delete.
    int rowsAffected() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

// Writes a new blob as a stream in segments. The blob belongs to the
// transaction until a row takes its id; cancel() drops it.
class BlobWriter : public QIODevice
{
public:
    explicit BlobWriter(EngineTransaction& transaction);
    ~BlobWriter() override;

    // Closes the blob and gives its id; throws DbError.
    BlobId finish();
    // Drops the blob (after a failure); never throws.
    void cancel();
    qint64 written() const { return m_written; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    EngineTransaction& m_transaction;
    unsigned int m_handle = 0;
    BlobId m_id;
    qint64 m_written = 0;
};

// Reads a stored blob in segments. size() is the blob's whole length; only
// the start can be sought back to (the blob is opened again).
class BlobReader : public QIODevice
{
public:
    BlobReader(EngineTransaction& transaction, const BlobId& id);
    ~BlobReader() override;

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void openBlob();
    void closeBlob();

    EngineTransaction& m_transaction;
    BlobId m_id;
    unsigned int m_handle = 0;
    qint64 m_size = 0;
    qint64 m_enginePos = 0;
    bool m_atEnd = false;
};

} // namespace rudu::storage
