/*
 * Drives the engine through its C client API on the attachment handle the Qt SQL driver already
 * holds. EngineTransaction starts a transaction of its own on that attachment, and
 * EngineStatement, BlobWriter and BlobReader work through its Handles, keeping a reference to it.
 * Engine calls report into ISC status vectors, and check() turns an error there into a DbError
 * carrying the engine's text. Statements bind and read values through XSQLDA buffers this file
 * owns. Blob data moves in pieces of at most kSegment bytes, so memory use stays fixed whatever
 * the blob's size.
 */
#include "storage/EngineBlob.h"

#include "storage/Connection.h"

#include <QByteArray>
#include <QSqlDriver>
#include <QVector>

#include <ibase.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace rudu::storage {

namespace {

QString statusText(const ISC_STATUS* status)
{
    QString text;
    char buffer[1024];
    const ISC_STATUS* p = status;
    // fb_interpret moves p along the status vector and gives one message per call; the messages
    // are joined with newlines.
    while (fb_interpret(buffer, sizeof buffer, &p)) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromUtf8(buffer);
    }
    // A vector that yields no text still gives a general failure message, so a DbError never has
    // an empty message.
    return text.isEmpty() ? QStringLiteral("数据库操作失败") : text;
}

// The engine's text; a broken link to the server is said so first.
QString failureText(const ISC_STATUS* status)
{
    const QString text = statusText(status);
    if (isConnectionLost(text))
        return QStringLiteral("与文集服务器的连接中断，这次的修改没有保存。") + QLatin1Char('\r') +
               text;
    return text;
}

void check(const ISC_STATUS* status)
{
    // Only status[0] == 1 with a nonzero code in status[1] is an error; an empty vector passes.
    if (status[0] == 1 && status[1])
        throw DbError(failureText(status));
}

// The segments one call may move (the engine counts them in 16 bits).
constexpr unsigned short kSegment = 65535;

ISC_QUAD toQuad(const BlobId& id)
{
    ISC_QUAD q;
    q.gds_quad_high = static_cast<ISC_LONG>(id.high);
    q.gds_quad_low = id.low;
    return q;
}

BlobId fromQuad(const ISC_QUAD& q)
{
    BlobId id;
    id.high = static_cast<quint32>(q.gds_quad_high);
    id.low = q.gds_quad_low;
    // Every id read from the engine is marked present; only a default BlobId is null.
    id.isNull = false;
    return id;
}

XSQLDA* allocSqlda(int count)
{
    // At least one slot is allocated even for a count of zero. sqln is the capacity; the engine
    // writes the real count into sqld.
    const int n = count < 1 ? 1 : count;
    auto* da = static_cast<XSQLDA*>(::operator new(XSQLDA_LENGTH(n)));
    // Zeroed so that every sqlvar starts without data or indicator pointers.
    std::memset(da, 0, XSQLDA_LENGTH(n));
    da->version = SQLDA_VERSION1;
    da->sqln = static_cast<ISC_SHORT>(n);
    return da;
}

void freeSqlda(XSQLDA* da)
{
    ::operator delete(da);
}

} // namespace

struct EngineTransaction::Handles
{
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
};

EngineTransaction::EngineTransaction(Connection& connection, Mode mode)
    : d(std::make_unique<Handles>())
{
    // ensureLink runs first, so the driver handle read below belongs to an open link.
    connection.ensureLink();
    if (connection.isServer() && !connection.inTransaction()) {
        // A link that broke since the last statement is found here, before
        // the work starts, and opened again.
        char item = isc_info_ods_version;
        char answer[16];
        ISC_STATUS_ARRAY probe{};
        const QVariant h = connection.database().driver()->handle();
        // The probe runs only when the driver's handle really is an isc_db_handle; otherwise the
        // check below throws.
        if (h.isValid() && h.metaType() == QMetaType::fromType<isc_db_handle>()) {
            isc_db_handle db = *static_cast<const isc_db_handle*>(h.constData());
            if (isc_database_info(probe, &db, 1, &item, sizeof answer, answer) &&
                isConnectionLost(statusText(probe)))
                connection.reconnect();
        }
    }
    // The handle is read again after the probe, so a handle replaced by reconnect() is the one
    // used.
    QSqlDriver* driver = connection.database().driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<isc_db_handle>())
        throw DbError(QStringLiteral("无法取得数据库连接的句柄"));
    d->db = *static_cast<const isc_db_handle*>(handle.constData());
    if (!d->db)
        throw DbError(QStringLiteral("数据库连接未打开"));

    // Read committed with record versions and no waiting: the program's other
    // work on the same attachment never blocks this transaction, nor it them.
    const char readWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                              isc_tpb_rec_version, isc_tpb_nowait};
    const char readOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                             isc_tpb_rec_version, isc_tpb_nowait};
    const char* tpb = mode == ReadWrite ? readWrite : readOnly;
    // Both parameter blocks are char arrays, so sizeof gives their length in bytes.
    const short length = static_cast<short>(mode == ReadWrite ? sizeof readWrite : sizeof readOnly);
    ISC_STATUS_ARRAY status{};
    isc_start_transaction(status, &d->tr, 1, &d->db, length, tpb);
    check(status);
}

EngineTransaction::~EngineTransaction()
{
    // On a successful commit the engine clears d->tr, so this rollback then does nothing.
    rollback();
}

void EngineTransaction::commit()
{
    if (!d->tr)
        throw DbError(QStringLiteral("事务已经结束"));
    ISC_STATUS_ARRAY status{};
    isc_commit_transaction(status, &d->tr);
    check(status);
}

void EngineTransaction::rollback()
{
    if (!d->tr)
        return;
    ISC_STATUS_ARRAY status{};
    isc_rollback_transaction(status, &d->tr);
    // Errors from the rollback are ignored and the handle is cleared anyway, so rollback() never
    // throws and can run from the destructor.
    d->tr = 0;
}

bool EngineTransaction::isActive() const
{
    return d->tr != 0;
}

// ---------------------------------------------------------------------------

struct EngineStatement::Private
{
    // Borrowed from the transaction; the statement runs in whatever transaction that is.
    EngineTransaction::Handles* h = nullptr;
    isc_stmt_handle stmt = 0;
    XSQLDA* in = nullptr;
    XSQLDA* out = nullptr;
    // Each sqlvar's sqldata points into these vectors, and sqlind points into the null arrays, so
    // a vector must be re-pointed after any resize.
    std::vector<std::vector<char>> inData, outData;
    std::vector<short> inNull, outNull;
    bool cursorOpen = false;

    ~Private()
    {
        if (stmt) {
            ISC_STATUS_ARRAY status{};
            isc_dsql_free_statement(status, &stmt, DSQL_drop);
        }
        freeSqlda(in);
        freeSqlda(out);
    }
};

EngineStatement::EngineStatement(EngineTransaction& transaction, const QString& sql)
    : d(std::make_unique<Private>())
{
    d->h = &transaction.handles();
    if (!d->h->tr)
        throw DbError(QStringLiteral("事务已经结束"));
    ISC_STATUS_ARRAY status{};
    isc_dsql_allocate_statement(status, &d->h->db, &d->stmt);
    check(status);

    d->out = allocSqlda(8);
    const QByteArray text = sql.toUtf8();
    // Prepared with room for 8 result columns; if the engine reports more in sqld, the descriptor
    // is allocated at the exact size and described again.
    isc_dsql_prepare(status, &d->h->tr, &d->stmt, 0, text.constData(), SQL_DIALECT_V6, d->out);
    check(status);
    if (d->out->sqld > d->out->sqln) {
        const int n = d->out->sqld;
        freeSqlda(d->out);
        d->out = allocSqlda(n);
        isc_dsql_describe(status, &d->stmt, SQLDA_VERSION1, d->out);
        check(status);
    }
    d->outData.resize(static_cast<size_t>(d->out->sqld));
    d->outNull.assign(static_cast<size_t>(d->out->sqld), 0);
    for (int i = 0; i < d->out->sqld; ++i) {
        XSQLVAR& v = d->out->sqlvar[i];
        // Each result buffer holds sqllen bytes plus 2 for a VARYING length prefix, with 8 more to
        // spare.
        d->outData[static_cast<size_t>(i)].assign(static_cast<size_t>(v.sqllen) + 2 + 8, 0);
        v.sqldata = d->outData[static_cast<size_t>(i)].data();
        v.sqlind = &d->outNull[static_cast<size_t>(i)];
        // Setting bit 1 marks every column nullable, so the engine fills sqlind and value() can
        // tell NULL apart.
        v.sqltype = static_cast<ISC_SHORT>(v.sqltype | 1);
    }

    d->in = allocSqlda(8);
    isc_dsql_describe_bind(status, &d->stmt, SQLDA_VERSION1, d->in);
    check(status);
    if (d->in->sqld > d->in->sqln) {
        const int n = d->in->sqld;
        freeSqlda(d->in);
        d->in = allocSqlda(n);
        isc_dsql_describe_bind(status, &d->stmt, SQLDA_VERSION1, d->in);
        check(status);
    }
    d->inData.resize(static_cast<size_t>(d->in->sqld));
    // Every parameter starts as NULL (-1), so a parameter that is never bound is sent as NULL.
    d->inNull.assign(static_cast<size_t>(d->in->sqld), -1);
    for (int i = 0; i < d->in->sqld; ++i) {
        XSQLVAR& v = d->in->sqlvar[i];
        d->inData[static_cast<size_t>(i)].assign(8, 0);
        v.sqldata = d->inData[static_cast<size_t>(i)].data();
        v.sqlind = &d->inNull[static_cast<size_t>(i)];
        v.sqltype = static_cast<ISC_SHORT>(v.sqltype | 1);
    }
}

EngineStatement::~EngineStatement() = default;

void EngineStatement::bind(int index, const QVariant& value)
{
    if (index < 0 || index >= d->in->sqld)
        throw DbError(QStringLiteral("参数序号超出范围"));
    XSQLVAR& v = d->in->sqlvar[index];
    std::vector<char>& buffer = d->inData[static_cast<size_t>(index)];
    short& isNull = d->inNull[static_cast<size_t>(index)];
    if (value.isNull()) {
        isNull = -1;
        return;
    }
    isNull = 0;
    // Every integer type is sent as a 64-bit integer with scale 0, whatever the engine described;
    // the engine converts it to the column's type.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short: {
        const ISC_INT64 n = value.toLongLong();
        buffer.assign(sizeof n, 0);
        std::memcpy(buffer.data(), &n, sizeof n);
        v.sqltype = SQL_INT64 | 1;
        v.sqlscale = 0;
        v.sqllen = sizeof n;
        break;
    }
    default: {
        const QByteArray bytes = value.toString().toUtf8();
        // The length prefix is 2 bytes, so text is limited; for example, "abc" gives a 5-byte
        // buffer with 3 in its first two bytes.
        if (bytes.size() > 32765)
            throw DbError(QStringLiteral("文本太长"));
        buffer.assign(static_cast<size_t>(bytes.size()) + 2, 0);
        const auto length = static_cast<unsigned short>(bytes.size());
        std::memcpy(buffer.data(), &length, 2);
        std::memcpy(buffer.data() + 2, bytes.constData(), static_cast<size_t>(bytes.size()));
        // The character set (in the sub-type) stays the one the engine described.
        v.sqltype = SQL_VARYING | 1;
        v.sqllen = static_cast<ISC_SHORT>(bytes.size());
        break;
    }
    }
    // assign() may have reallocated the buffer, so sqldata is pointed at it again.
    v.sqldata = buffer.data();
}

void EngineStatement::bindBlob(int index, const BlobId& id)
{
    if (index < 0 || index >= d->in->sqld)
        throw DbError(QStringLiteral("参数序号超出范围"));
    XSQLVAR& v = d->in->sqlvar[index];
    std::vector<char>& buffer = d->inData[static_cast<size_t>(index)];
    // A null id sends NULL, but the quad is copied all the same.
    d->inNull[static_cast<size_t>(index)] = id.isNull ? -1 : 0;
    const ISC_QUAD q = toQuad(id);
    buffer.assign(sizeof q, 0);
    std::memcpy(buffer.data(), &q, sizeof q);
    v.sqltype = SQL_BLOB | 1;
    v.sqllen = sizeof q;
    v.sqldata = buffer.data();
}

void EngineStatement::execute()
{
    // Any open cursor is closed first, so a select can run again with new parameters.
    close();
    ISC_STATUS_ARRAY status{};
    isc_dsql_execute(status, &d->h->tr, &d->stmt, SQLDA_VERSION1,
                     d->in->sqld > 0 ? d->in : nullptr);
    check(status);
    // A statement with result columns is treated as having an open cursor for next().
    d->cursorOpen = d->out->sqld > 0;
}

bool EngineStatement::next()
{
    if (!d->cursorOpen)
        return false;
    ISC_STATUS_ARRAY status{};
    const ISC_STATUS r = isc_dsql_fetch(status, &d->stmt, SQLDA_VERSION1, d->out);
    // Code 100 means there are no more rows; the cursor is closed, so later calls return false
    // without asking the engine.
    if (r == 100) {
        close();
        return false;
    }
    check(status);
    return true;
}

QVariant EngineStatement::value(int column) const
{
    if (column < 0 || column >= d->out->sqld)
        throw DbError(QStringLiteral("列序号超出范围"));
    const XSQLVAR& v = d->out->sqlvar[column];
    // A negative indicator means NULL, which comes back as an invalid QVariant.
    if (*v.sqlind < 0)
        return {};
    const char* p = v.sqldata;
    // Bit 1 is only the nullable flag, so it is masked off before the type is matched.
    switch (v.sqltype & ~1) {
    case SQL_VARYING: {
        unsigned short length = 0;
        std::memcpy(&length, p, 2);
        return QString::fromUtf8(p + 2, length);
    }
    case SQL_TEXT:
        // CHAR data is fixed-length, so any padding stays in the string.
        return QString::fromUtf8(p, v.sqllen);
    case SQL_SHORT: {
        short n = 0;
        std::memcpy(&n, p, sizeof n);
        // A negative sqlscale gives a decimal: a stored 12345 with scale -2 becomes 12345 / 10^2 =
        // 123.45 as a double.
        return v.sqlscale ? QVariant(n / std::pow(10.0, -v.sqlscale)) : QVariant(qlonglong(n));
    }
    case SQL_LONG: {
        ISC_LONG n = 0;
        std::memcpy(&n, p, sizeof n);
        return v.sqlscale ? QVariant(n / std::pow(10.0, -v.sqlscale)) : QVariant(qlonglong(n));
    }
    case SQL_INT64: {
        ISC_INT64 n = 0;
        std::memcpy(&n, p, sizeof n);
        return v.sqlscale ? QVariant(double(n) / std::pow(10.0, -v.sqlscale))
                          : QVariant(qlonglong(n));
    }
    // Any other column type, such as dates and floating point, throws.
    default:
        throw DbError(QStringLiteral("不支持的列类型"));
    }
}

BlobId EngineStatement::blob(int column) const
{
    if (column < 0 || column >= d->out->sqld || (d->out->sqlvar[column].sqltype & ~1) != SQL_BLOB)
        throw DbError(QStringLiteral("该列不是二进制数据"));
    const XSQLVAR& v = d->out->sqlvar[column];
    if (*v.sqlind < 0)
        return {};
    ISC_QUAD q;
    std::memcpy(&q, v.sqldata, sizeof q);
    return fromQuad(q);
}

void EngineStatement::close()
{
    if (!d->cursorOpen)
        return;
    // The flag is cleared before the engine call, so close() runs only once per cursor. DSQL_close
    // keeps the statement prepared.
    d->cursorOpen = false;
    ISC_STATUS_ARRAY status{};
    isc_dsql_free_statement(status, &d->stmt, DSQL_close);
}

int EngineStatement::rowsAffected() const
{
    // The reply begins with the item byte and a 2-byte length, then holds clusters of item, 2-byte
    // length and value, ending with isc_info_end.
    const char items[] = {isc_info_sql_records};
    char buffer[64]{};
    ISC_STATUS_ARRAY status{};
    isc_dsql_sql_info(status, &d->stmt, sizeof items, items, sizeof buffer, buffer);
    check(status);
    if (buffer[0] != isc_info_sql_records)
        return 0;
    int count = 0;
    const char* p = buffer + 3;
    while (p < buffer + sizeof buffer && *p != isc_info_end) {
        const char item = *p++;
        const short length = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        const ISC_LONG n = isc_vax_integer(p, length);
        p += length;
        // Insert, update and delete counts are summed and select counts are left out; an update of
        // 2 rows gives 2.
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
            item == isc_info_req_delete_count)
            count += n;
    }
    return count;
}

// ---------------------------------------------------------------------------

BlobWriter::BlobWriter(EngineTransaction& transaction) : m_transaction(transaction)
{
    EngineTransaction::Handles& h = transaction.handles();
    // Asks for a stream blob, which takes writes of any size rather than keeping segment
    // boundaries.
    const char bpb[] = {isc_bpb_version1, isc_bpb_type, 1, isc_bpb_type_stream};
    ISC_STATUS_ARRAY status{};
    ISC_QUAD q{};
    isc_blob_handle blob = 0;
    isc_create_blob2(status, &h.db, &h.tr, &blob, &q, sizeof bpb, bpb);
    check(status);
    m_handle = blob;
    m_id = fromQuad(q);
    // Opened unbuffered, so each write() goes straight to writeData.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

BlobWriter::~BlobWriter()
{
    cancel();
}

qint64 BlobWriter::writeData(const char* data, qint64 size)
{
    if (!m_handle) {
        setErrorString(QStringLiteral("数据流已经关闭"));
        return -1;
    }
    qint64 done = 0;
    while (done < size) {
        // Writes go in pieces of at most 65535 bytes: 150000 bytes are sent as 65535, 65535 and
        // 18930.
        const auto n = static_cast<unsigned short>(qMin<qint64>(kSegment, size - done));
        ISC_STATUS_ARRAY status{};
        isc_blob_handle blob = m_handle;
        isc_put_segment(status, &blob, n, data + done);
        if (status[0] == 1 && status[1]) {
            setErrorString(failureText(status));
            // Bytes already sent count as a short write; -1 comes back only when nothing went out.
            return done > 0 ? done : -1;
        }
        done += n;
    }
    m_written += done;
    return done;
}

BlobId BlobWriter::finish()
{
    if (!m_handle)
        throw DbError(QStringLiteral("数据流已经关闭"));
    ISC_STATUS_ARRAY status{};
    isc_blob_handle blob = m_handle;
    isc_close_blob(status, &blob);
    // If the close fails, the blob is dropped before the error is thrown.
    if (status[0] == 1 && status[1]) {
        cancel();
        throw DbError(failureText(status));
    }
    // With the handle cleared, the destructor's cancel() leaves the finished blob alone.
    m_handle = 0;
    QIODevice::close();
    return m_id;
}

void BlobWriter::cancel()
{
    if (m_handle) {
        ISC_STATUS_ARRAY status{};
        isc_blob_handle blob = m_handle;
        // Errors from cancelling are ignored, so cancel() never throws.
        isc_cancel_blob(status, &blob);
        m_handle = 0;
    }
    if (isOpen())
        QIODevice::close();
}

// ---------------------------------------------------------------------------

BlobReader::BlobReader(EngineTransaction& transaction, const BlobId& id)
    : m_transaction(transaction), m_id(id)
{
    if (id.isNull) {
        // A null id gives an empty device: size 0, no engine handle, and every read returns 0.
        m_atEnd = true;
    } else {
        openBlob();
        const char items[] = {isc_info_blob_total_length};
        char buffer[32]{};
        ISC_STATUS_ARRAY status{};
        isc_blob_handle blob = m_handle;
        isc_blob_info(status, &blob, sizeof items, items, sizeof buffer, buffer);
        check(status);
        // The reply is the item byte, a 2-byte length, then the total length in that many bytes;
        // on any other reply size() stays 0.
        if (buffer[0] == isc_info_blob_total_length) {
            const short length = static_cast<short>(isc_vax_integer(buffer + 1, 2));
            m_size = isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(buffer + 3), length);
        }
    }
    // The device opens even for a null id, so callers can read it like any other.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

BlobReader::~BlobReader()
{
    closeBlob();
}

void BlobReader::openBlob()
{
    EngineTransaction::Handles& h = m_transaction.handles();
    ISC_STATUS_ARRAY status{};
    ISC_QUAD q = toQuad(m_id);
    isc_blob_handle blob = 0;
    isc_open_blob2(status, &h.db, &h.tr, &blob, &q, 0, nullptr);
    check(status);
    m_handle = blob;
    // Reopening starts again at byte 0 and clears the end flag.
    m_enginePos = 0;
    m_atEnd = false;
}

void BlobReader::closeBlob()
{
    if (!m_handle)
        return;
    ISC_STATUS_ARRAY status{};
    isc_blob_handle blob = m_handle;
    isc_close_blob(status, &blob);
    m_handle = 0;
}

bool BlobReader::seek(qint64 pos)
{
    // Seeking to the current engine position changes nothing; the only other position allowed is
    // 0, which reopens the blob.
    if (pos != m_enginePos) {
        if (pos != 0 || m_id.isNull)
            return false;
        try {
            closeBlob();
            openBlob();
        } catch (const DbError& e) {
            setErrorString(e.message());
            return false;
        }
    }
    return QIODevice::seek(pos);
}

qint64 BlobReader::readData(char* data, qint64 maxSize)
{
    if (m_atEnd || !m_handle)
        return 0;
    qint64 done = 0;
    while (done < maxSize) {
        // Each call asks for at most 65535 bytes, the most one engine call can return.
        const auto want = static_cast<unsigned short>(qMin<qint64>(kSegment, maxSize - done));
        unsigned short got = 0;
        ISC_STATUS_ARRAY status{};
        isc_blob_handle blob = m_handle;
        const ISC_STATUS r = isc_get_segment(status, &blob, &got, want, data + done);
        done += got;
        m_enginePos += got;
        // At the end of the blob, the bytes read so far are returned and later reads give 0.
        if (r == isc_segstr_eof) {
            m_atEnd = true;
            break;
        }
        // isc_segment only means a segment was larger than the buffer; the loop goes on reading
        // the rest.
        if (r != 0 && r != isc_segment) {
            setErrorString(failureText(status));
            return done > 0 ? done : -1;
        }
    }
    return done;
}

} // namespace rudu::storage
