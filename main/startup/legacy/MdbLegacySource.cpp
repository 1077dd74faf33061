// libmdb's header includes glib and iconv inside its extern "C" block, where
// glib's C++ parts cannot be declared; including them first leaves them out.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

#include "startup/legacy/MdbLegacySource.h"

#include "common/RuduError.h"

#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace rudu::startup {

namespace {

constexpr int kOffsetMask = 0x1fff; // row offsets on a page carry flags above these bits

// Date-time values are days since 1899-12-30; the fraction is the time of day,
// counted forwards from the day's start also for days before 1899-12-30.
QDateTime fromAccessDate(double value)
{
    if (!std::isfinite(value))
        return QDateTime();
    const double days = std::trunc(value);
    qint64 ms = std::llround(std::fabs(value - days) * 86400000.0);
    QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    if (ms >= 86400000) {
        date = date.addDays(1);
        ms -= 86400000;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

template <typename T> T readLittleEndian(const unsigned char* p)
{
    return qFromLittleEndian<T>(p);
}

double readDouble(const unsigned char* p)
{
    return std::bit_cast<double>(qFromLittleEndian<quint64>(p));
}

float readSingle(const unsigned char* p)
{
    return std::bit_cast<float>(qFromLittleEndian<quint32>(p));
}

} // namespace

struct MdbLegacySource::Impl
{
    MdbHandle* mdb = nullptr;

    MdbHandle* handle() const
    {
        if (!mdb)
            throw Error(QStringLiteral("旧数据文件已关闭"));
        return mdb;
    }

    bool unicodeText() const { return mdb->f->jet_version != MDB_VER_JET3; }

    // Jet 4 and ACE text is UTF-16LE; a leading FF FE marks "compressed" text,
    // where runs of one-byte characters and of two-byte characters alternate,
    // each run ended by a zero byte.
    QString decodeText(const unsigned char* p, qsizetype n) const
    {
        if (!unicodeText()) {
            QStringDecoder gbk("GBK");
            const QByteArray bytes(reinterpret_cast<const char*>(p), n);
            return gbk.isValid() ? gbk.decode(bytes) : QString::fromLocal8Bit(bytes);
        }
        QString text;
        if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
            text.reserve(n);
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
                    break;
                }
            }
            return text;
        }
        text.resize(n / 2);
        for (qsizetype i = 0; i < n / 2; ++i)
            text[i] = QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
        return text;
    }

    // A memo or OLE value: a 12-byte reference on the row page, the data
    // inline, on one other page or on a chain of pages.
    QByteArray readLongValue(MdbColumn* col, const MdbField& field)
    {
        if (field.siz < MDB_MEMO_OVERHEAD)
            return QByteArray();
        unsigned char reference[MDB_MEMO_OVERHEAD];
        std::memcpy(reference, mdb->pg_buf + field.start, MDB_MEMO_OVERHEAD);
        const quint32 declared = qFromLittleEndian<quint32>(reference) & 0x3fffffffu;

        // libmdb copies each piece to the column's bound buffer; unbind it
        // again before the next row is fetched.
        std::vector<char> chunk(MDB_PGSIZE);
        struct Unbind
        {
            MdbColumn* col;
            ~Unbind() { col->bind_ptr = nullptr; }
        } unbind{col};
        col->bind_ptr = chunk.data();

        QByteArray bytes;
        size_t len = mdb_ole_read(mdb, col, reference, chunk.size());
        bytes.append(chunk.data(), qsizetype(len));
        while ((len = mdb_ole_read_next(mdb, col, reference)) > 0)
            bytes.append(chunk.data(), qsizetype(len));
        if (quint32(bytes.size()) > declared)
            bytes.truncate(declared);
        return bytes;
    }

    QVariant value(MdbColumn* col, const MdbField& field)
    {
        if (col->col_type == MDB_BOOL)
            return QVariant(!field.is_null); // a yes/no value lives in the null bit
        if (field.is_null)
            return QVariant();
        const unsigned char* p = mdb->pg_buf + field.start;
        switch (col->col_type) {
        case MDB_BYTE:
            return int(p[0]);
        case MDB_INT:
            return int(readLittleEndian<qint16>(p));
        case MDB_LONGINT:
        case MDB_COMPLEX:
            return int(readLittleEndian<qint32>(p));
        case MDB_MONEY:
            return double(readLittleEndian<qint64>(p)) / 10000.0;
        case MDB_FLOAT:
            return double(readSingle(p));
        case MDB_DOUBLE:
            return readDouble(p);
        case MDB_DATETIME:
            return fromAccessDate(readDouble(p));
        case MDB_TEXT:
            return decodeText(p, field.siz);
        case MDB_MEMO: {
            const QByteArray bytes = readLongValue(col, field);
            return decodeText(reinterpret_cast<const unsigned char*>(bytes.constData()),
                              bytes.size());
        }
        case MDB_OLE:
            return readLongValue(col, field);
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
    const QByteArray native = QFile::encodeName(path);
    d->mdb = mdb_open(native.constData(), MDB_NOFLAGS);
    if (!d->mdb)
        throw Error(QStringLiteral("无法打开旧数据文件 %1").arg(path));
    if (!mdb_read_catalog(d->mdb, MDB_TABLE)) {
        close();
        throw Error(QStringLiteral("无法读取旧数据文件 %1 的表目录").arg(path));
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

QVector<QVariantMap> MdbLegacySource::rows(const QString& table)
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

    QVector<QVariantMap> result;
    result.reserve(int(def->num_rows));
    std::vector<MdbField> fields(columnCount);
    mdb_rewind_table(def.get());
    while (mdb_fetch_row(def.get())) {
        // The fetch left the row's page in the handle; take the row apart again
        // to learn which values are NULL (an empty text and NULL look alike in
        // what the fetch leaves behind).
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(mdb, int(def->cur_row) - 1, &start, &size) != 0 ||
            mdb_crack_row(def.get(), start & kOffsetMask, size, fields.data()) < 0)
            throw Error(QStringLiteral("旧数据文件的表 %1 已损坏").arg(table));
        QVariantMap row;
        for (unsigned int i = 0; i < columnCount; ++i) {
            const int index = fields[i].colnum;
            if (index < 0 || unsigned(index) >= columnCount)
                continue;
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, index));
            row.insert(names.at(index), d->value(col, fields[i]));
        }
        result.append(row);
    }
    return result;
}

} // namespace rudu::startup
