// libmdb's header includes glib and iconv inside its extern "C" block, where
// glib's C++ parts cannot be declared; including them first leaves them out.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

#include "startup/legacy/MdbLegacySource.h"

#include "common/core/RuduError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace rudu::startup {

namespace {

constexpr int kOffsetMask = 0x1fff; // row offsets on a page carry flags above these bits
constexpr quint32 kInlineValue = 0x80000000u;
constexpr quint32 kSinglePageValue = 0x40000000u;
constexpr quint32 kLengthMask = 0x3fffffffu;

double readDouble(const unsigned char* p)
{
    return std::bit_cast<double>(qFromLittleEndian<quint64>(p));
}

float readSingle(const unsigned char* p)
{
    return std::bit_cast<float>(qFromLittleEndian<quint32>(p));
}

// The stored size of a value of a fixed-size kind; -1 for kinds of varying size.
int fixedSize(int type)
{
    switch (type) {
    case MDB_BOOL:
        return 0;
    case MDB_BYTE:
        return 1;
    case MDB_INT:
        return 2;
    case MDB_LONGINT:
    case MDB_COMPLEX:
    case MDB_FLOAT:
        return 4;
    case MDB_MONEY:
    case MDB_DOUBLE:
    case MDB_DATETIME:
        return 8;
    case MDB_REPID:
        return 16;
    case MDB_NUMERIC:
        return 17;
    default:
        return -1;
    }
}

bool isGbkLead(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

bool isGbkTrail(unsigned char c)
{
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

} // namespace

QDateTime LegacyDateTime(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) // far outside the years 100 to 9999
        return QDateTime();
    // The fraction is the time of day, counted forwards from the day's start
    // also for days before 1899-12-30 (negative values).
    const double days = std::trunc(value);
    qint64 ms = std::llround(std::fabs(value - days) * 86400000.0);
    QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    if (ms >= 86400000) {
        date = date.addDays(1);
        ms -= 86400000;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

QString DecodeGbkText(const QByteArray& bytes)
{
    QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    auto decodeRun = [&gbk](QByteArrayView run) {
        return gbk.isValid() ? QString(gbk.decode(run)) : QString::fromLocal8Bit(run);
    };
    // Split into runs of whole characters; a byte that starts no character
    // (0x80, 0xFF, a lead byte without a trail byte) becomes U+FFFD.
    QString text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
        } else if (isGbkLead(p[i]) && i + 1 < n && isGbkTrail(p[i + 1])) {
            i += 2;
        } else {
            text += decodeRun(QByteArrayView(bytes).sliced(runStart, i - runStart));
            text += QChar::ReplacementCharacter;
            runStart = ++i;
        }
    }
    text += decodeRun(QByteArrayView(bytes).sliced(runStart, n - runStart));
    return text;
}

QString DecodeJetUnicodeText(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString text;
    text.reserve(n);
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        // Runs of one-byte characters and of two-byte characters alternate,
        // each run ended by a zero byte.
        bool oneByte = true;
        qsizetype i = 2;
        while (i < n) {
            if (p[i] == 0) {
                oneByte = !oneByte;
                ++i;
            } else if (oneByte) {
                text += QChar(char16_t(p[i]));
                ++i;
            } else if (i + 1 < n) {
                text += QChar(char16_t(p[i] | (p[i + 1] << 8)));
                i += 2;
            } else {
                text += QChar::ReplacementCharacter;
                ++i;
            }
        }
        return text;
    }
    for (qsizetype i = 0; i + 1 < n; i += 2)
        text += QChar(char16_t(p[i] | (p[i + 1] << 8)));
    if (n % 2)
        text += QChar::ReplacementCharacter;
    return text;
}

struct MdbLegacySource::Impl
{
    MdbHandle* mdb = nullptr;
    qint64 fileSize = 0;

    MdbHandle* handle() const
    {
        if (!mdb)
            throw Error(QStringLiteral("旧数据文件已关闭"));
        return mdb;
    }

    bool unicodeText() const { return mdb->f->jet_version != MDB_VER_JET3; }

    QString decodeText(const QByteArray& bytes) const
    {
        return unicodeText() ? DecodeJetUnicodeText(bytes) : DecodeGbkText(bytes);
    }

    // Where a value goes wrong: table, 1-based row and column.
    struct Place
    {
        const QString& table;
        quint32 row;
        const QString& column;
        Error error(const QString& what) const
        {
            return Error(QStringLiteral("旧数据文件已损坏: 表 %1 第 %2 行字段 %3 %4")
                             .arg(table)
                             .arg(row)
                             .arg(column, what));
        }
    };

    // A memo or OLE value: a 12-byte reference on the row page, the data
    // inline, on one other page or on a chain of pages. The bytes read must be
    // exactly the length the reference declares.
    QByteArray readLongValue(MdbColumn* col, const MdbField& field, const Place& place)
    {
        if (field.siz == 0)
            return QByteArray();
        if (field.siz < MDB_MEMO_OVERHEAD)
            throw place.error(QStringLiteral("的长值引用不完整"));
        unsigned char reference[MDB_MEMO_OVERHEAD];
        std::memcpy(reference, mdb->pg_buf + field.start, MDB_MEMO_OVERHEAD);
        const quint32 head = qFromLittleEndian<quint32>(reference);
        const quint32 declared = head & kLengthMask;
        const quint32 flags = head & ~kLengthMask;
        if (flags != 0 && flags != kInlineValue && flags != kSinglePageValue)
            throw place.error(QStringLiteral("的长值引用无效"));
        if (qint64(declared) > fileSize)
            throw place.error(QStringLiteral("声明的长度 %1 字节超出文件").arg(declared));
        if (flags == kInlineValue && quint32(field.siz - MDB_MEMO_OVERHEAD) != declared)
            throw place.error(QStringLiteral("声明的长度 %1 字节与行中的 %2 字节不符")
                                  .arg(declared)
                                  .arg(field.siz - MDB_MEMO_OVERHEAD));

        // libmdb copies each piece to the column's bound buffer; unbind it
        // again before the next row is fetched.
        std::vector<char> chunk(MDB_PGSIZE);
        struct Unbind
        {
            MdbColumn* col;
            ~Unbind() { col->bind_ptr = nullptr; }
        } unbind{col};
        col->bind_ptr = chunk.data();
        col->cur_value_start = field.start;
        col->cur_value_len = field.siz;

        QByteArray bytes;
        bytes.reserve(qsizetype(declared));
        auto take = [&](size_t len) {
            if (len > chunk.size() || quint64(bytes.size()) + len > declared)
                throw place.error(QStringLiteral("的数据超出声明的长度 %1 字节").arg(declared));
            bytes.append(chunk.data(), qsizetype(len));
        };
        take(mdb_ole_read(mdb, col, reference, chunk.size()));
        // A chain that loops keeps yielding pieces; the length check ends it.
        while (size_t len = mdb_ole_read_next(mdb, col, reference))
            take(len);
        if (quint32(bytes.size()) != declared)
            throw place.error(QStringLiteral("声明的长度 %1 字节，只读到 %2 字节")
                                  .arg(declared)
                                  .arg(bytes.size()));
        return bytes;
    }

    QVariant value(MdbColumn* col, const MdbField& field, const Place& place)
    {
        if (col->col_type == MDB_BOOL)
            return QVariant(!field.is_null); // a yes/no value lives in the null bit
        if (field.is_null)
            return QVariant();
        if (field.start < 0 || field.siz < 0 || field.start + field.siz > mdb->fmt->pg_size)
            throw place.error(QStringLiteral("超出数据页"));
        const int fixed = fixedSize(col->col_type);
        if (fixed >= 0 && field.siz != fixed)
            throw place.error(
                QStringLiteral("的长度 %1 字节不是其类型的 %2 字节").arg(field.siz).arg(fixed));
        // Jet 4 declares text lengths in bytes of UTF-16; Jet 3 text is GBK,
        // where a character may take two bytes: allow for that.
        const int declared =
            col->col_type == MDB_TEXT && !unicodeText() ? 2 * col->col_size : col->col_size;
        if ((col->col_type == MDB_TEXT || col->col_type == MDB_BINARY) && field.siz > declared)
            throw place.error(
                QStringLiteral("的长度 %1 字节超过声明的 %2 字节").arg(field.siz).arg(declared));

        const unsigned char* p = mdb->pg_buf + field.start;
        switch (col->col_type) {
        case MDB_BYTE:
            return int(p[0]);
        case MDB_INT:
            return int(qFromLittleEndian<qint16>(p));
        case MDB_LONGINT:
        case MDB_COMPLEX:
            return int(qFromLittleEndian<qint32>(p));
        case MDB_MONEY:
            return double(qFromLittleEndian<qint64>(p)) / 10000.0;
        case MDB_FLOAT:
            return double(readSingle(p));
        case MDB_DOUBLE:
            return readDouble(p);
        case MDB_DATETIME: {
            const QDateTime when = LegacyDateTime(readDouble(p));
            if (!when.isValid())
                throw place.error(QStringLiteral("不是有效的日期时间"));
            return when;
        }
        case MDB_TEXT:
            return decodeText(QByteArray(reinterpret_cast<const char*>(p), field.siz));
        case MDB_MEMO:
            return decodeText(readLongValue(col, field, place));
        case MDB_OLE:
            return readLongValue(col, field, place);
        case MDB_REPID: {
            char* text = mdb_uuid_to_string(mdb->pg_buf, field.start);
            const QString uuid = QString::fromLatin1(text);
            g_free(text);
            return uuid;
        }
        case MDB_NUMERIC: {
            char* text = mdb_numeric_to_string(mdb, field.start, col->col_scale, col->col_prec);
            const QString number = QString::fromLatin1(text);
            g_free(text);
            bool ok = false;
            const double v = number.toDouble(&ok);
            return ok ? QVariant(v) : QVariant(number);
        }
        default: // MDB_BINARY and kinds without a better form
            return QByteArray(reinterpret_cast<const char*>(p), field.siz);
        }
    }

    // libmdb reads the catalogue (the rows of MSysObjects, whose definition is
    // always page 2) without telling whether rows were lost; count them again
    // against the number its definition declares.
    bool catalogueComplete()
    {
        MdbCatalogEntry objects;
        std::memset(&objects, 0, sizeof objects);
        objects.mdb = mdb;
        objects.object_type = MDB_TABLE;
        objects.table_pg = 2;
        std::strcpy(objects.object_name, "MSysObjects");
        std::unique_ptr<MdbTableDef, decltype(&mdb_free_tabledef)> def(mdb_read_table(&objects),
                                                                       &mdb_free_tabledef);
        if (!def || !mdb_read_columns(def.get()))
            return false;
        quint32 count = 0;
        mdb_rewind_table(def.get());
        while (mdb_fetch_row(def.get()))
            if (++count > def->num_rows)
                return false;
        return count == def->num_rows && count > 0;
    }

    MdbCatalogEntry* findTable(const QString& name) const
    {
        GPtrArray* catalog = handle()->catalog;
        for (guint i = 0; catalog && i < catalog->len; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
            if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry) &&
                QString::fromUtf8(entry->object_name).compare(name, Qt::CaseInsensitive) == 0)
                return entry;
        }
        return nullptr;
    }
};

MdbLegacySource::MdbLegacySource(const QString& path) : d(std::make_unique<Impl>())
{
    // libmdb hands out names converted from the file's code page to UTF-8;
    // Jet 3 names are GBK like the values.
    qputenv("MDB_JET3_CHARSET", "GBK");
    d->fileSize = QFileInfo(path).size();
    const QByteArray native = QFile::encodeName(path);
    d->mdb = mdb_open(native.constData(), MDB_NOFLAGS);
    if (!d->mdb)
        throw LegacyFileUnreadable(QStringLiteral("无法打开旧数据文件 %1").arg(path));
    const qint64 pageSize = d->mdb->fmt->pg_size;
    if (pageSize <= 0 || d->fileSize % pageSize != 0) {
        close();
        throw Error(QStringLiteral("旧数据文件 %1 不完整（长度 %2 字节不是整页）")
                        .arg(path)
                        .arg(d->fileSize));
    }
    if (!mdb_read_catalog(d->mdb, MDB_TABLE) || !d->catalogueComplete()) {
        close();
        throw Error(QStringLiteral("旧数据文件已损坏: 无法完整读取 %1 的表目录").arg(path));
    }
}

MdbLegacySource::~MdbLegacySource()
{
    close();
}

void MdbLegacySource::close()
{
    if (d->mdb) {
        mdb_close(d->mdb);
        d->mdb = nullptr;
    }
}

QStringList MdbLegacySource::tableNames()
{
    QStringList names;
    GPtrArray* catalog = d->handle()->catalog;
    for (guint i = 0; catalog && i < catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

void MdbLegacySource::readTable(const QString& table, const TableStart& begin, const RowValues& row)
{
    MdbCatalogEntry* entry = d->findTable(table);
    if (!entry)
        throw Error(QStringLiteral("旧数据文件中没有表 %1").arg(table));
    std::unique_ptr<MdbTableDef, decltype(&mdb_free_tabledef)> def(mdb_read_table(entry),
                                                                   &mdb_free_tabledef);
    if (!def || !mdb_read_columns(def.get()))
        throw Error(QStringLiteral("无法读取旧数据文件的表 %1").arg(table));

    MdbHandle* mdb = d->mdb;
    const unsigned int columnCount = def->num_cols;
    QStringList names;
    for (unsigned int i = 0; i < columnCount; ++i)
        names << QString::fromUtf8(
            static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i))->name);
    const quint32 declaredRows = def->num_rows;
    const QString tableName = QString::fromUtf8(entry->object_name);
    begin(names, declaredRows);

    std::vector<MdbField> fields(columnCount);
    quint32 count = 0;
    mdb_rewind_table(def.get());
    while (mdb_fetch_row(def.get())) {
        if (++count > declaredRows)
            throw Error(QStringLiteral("旧数据文件已损坏: 表 %1 的行数多于声明的 %2 行")
                            .arg(tableName)
                            .arg(declaredRows));
        // The fetch left the row's page in the handle; take the row apart again
        // to learn which values are NULL (an empty text and NULL look alike in
        // what the fetch leaves behind).
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(mdb, int(def->cur_row) - 1, &start, &size) != 0 ||
            (start & kOffsetMask) + qint64(size) > mdb->fmt->pg_size ||
            mdb_crack_row(def.get(), start & kOffsetMask, size, fields.data()) < 0)
            throw Error(QStringLiteral("旧数据文件已损坏: 表 %1 第 %2 行无法读取")
                            .arg(tableName)
                            .arg(count));
        QVariantList values(columnCount);
        std::vector<bool> seen(columnCount, false);
        for (unsigned int i = 0; i < columnCount; ++i) {
            const int index = fields[i].colnum;
            if (index < 0 || unsigned(index) >= columnCount || seen[index])
                throw Error(QStringLiteral("旧数据文件已损坏: 表 %1 第 %2 行的字段无效")
                                .arg(tableName)
                                .arg(count));
            seen[index] = true;
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, index));
            values[index] =
                d->value(col, fields[i], Impl::Place{tableName, count, names.at(index)});
        }
        row(values);
    }
    if (count != declaredRows)
        throw Error(QStringLiteral("旧数据文件已损坏: 表 %1 声明 %2 行，只读到 %3 行")
                        .arg(tableName)
                        .arg(declaredRows)
                        .arg(count));
}

QVector<QVariantMap> MdbLegacySource::rows(const QString& table)
{
    QStringList names;
    QVector<QVariantMap> result;
    readTable(
        table, [&](const QStringList& columns, quint32) { names = columns; },
        [&](const QVariantList& values) {
            QVariantMap row;
            for (int i = 0; i < names.size(); ++i)
                row.insert(names.at(i), values.at(i));
            result.append(row);
        });
    return result;
}

} // namespace rudu::startup
