/*
 * Encodes and parses the frame stream of the legacy reader. encodeFrame writes a kind byte, a
 * little-endian payload length and the payload. parseAnswer walks the stream frame by frame and
 * requires rows to lie between one table start and its end and nothing to follow the end frame.
 * readPayload decodes each payload and requires every byte to be used. The readValue overloads and
 * readList bound what a payload may hold, so damaged input raises Error instead of allocating huge
 * lists or reading other types.
 */
#include "startup/legacy/LegacyFrames.h"

#include "common/core/RuduError.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QtEndian>

namespace rudu::startup::legacyframes {

namespace {

// All parse failures share one prefix, with the detail appended.
Error malformed(const QString& what)
{
    return Error(QStringLiteral("旧数据读取程序的输出不完整或无效: %1").arg(what));
}

// Declared ahead so that readList's element reads resolve to the QVariant overload rather than the
// plain template.
template <typename T> void readValue(QDataStream& in, T& value);
void readValue(QDataStream& in, QVariant& value);

// A list's declared count must fit the bytes that are left (each element
// takes at least `least` bytes): the stream would otherwise reserve room for
// the declared count first, which a damaged count makes gigabytes.
template <typename List> void readList(QDataStream& in, List& list, qint64 least)
{
    list.clear();
    quint32 n = 0;
    in >> n;
    // A declared count of 1,000,000 with 400 bytes left and least 4 fails, for example, since at
    // most 100 strings could follow.
    if (in.status() != QDataStream::Ok || qint64(n) > in.device()->bytesAvailable() / least)
        throw malformed(QStringLiteral("帧内容无效"));
    for (quint32 i = 0; i < n; ++i) {
        typename List::value_type v;
        readValue(in, v);
        list.append(v);
    }
}

template <typename T> void readValue(QDataStream& in, T& value)
{
    in >> value;
}

// A value of a row is one of the plain types the reader sends; containers
// and other types inside a value are refused before they are read.
void readValue(QDataStream& in, QVariant& value)
{
    // The type id is peeked, not consumed, so the QVariant operator still reads it; QDataStream
    // writes that id big endian.
    char head[4];
    if (in.device()->peek(head, 4) != 4)
        throw malformed(QStringLiteral("帧内容无效"));
    switch (qFromBigEndian<quint32>(head)) {
    // UnknownType admits a null, invalid QVariant.
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        in >> value;
        break;
    default:
        throw malformed(QStringLiteral("帧内容无效"));
    }
}

void readValue(QDataStream& in, QStringList& list)
{
    readList(in, list, 4); // a string takes its length at least
}

void readValue(QDataStream& in, QVariantList& list)
{
    readList(in, list, 5); // a value takes its type and null flag at least
}

// Reads the values of one payload; every byte must be used.
template <typename... T> void readPayload(const QByteArray& payload, T&... values)
{
    QDataStream in(payload);
    // Must match the version used in frame(), because QDataStream formats differ between versions.
    in.setVersion(QDataStream::Qt_6_4);
    (readValue(in, values), ...);
    // Leftover bytes are refused as well as a short payload, for example a stray value after a
    // row's list.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        throw malformed(QStringLiteral("帧内容无效"));
}

} // namespace

// A 3-byte payload gives kind, 03 00 00 00, then the payload: 8 bytes in all.
QByteArray encodeFrame(Kind kind, const QByteArray& payload)
{
    QByteArray bytes;
    bytes.reserve(payload.size() + 5);
    bytes.append(char(kind));
    char length[4];
    qToLittleEndian<quint32>(quint32(payload.size()), length);
    bytes.append(length, 4);
    bytes.append(payload);
    return bytes;
}

// started, tableEnded and ended track the life of one table, and declaredRows from the start frame
// bounds its rows. A failure frame may come at any point. An answer carrying one is returned even
// without an end frame, so the caller must check failure.
Answer parseAnswer(const QByteArray& bytes)
{
    Answer answer;
    bool started = false;
    bool ended = false;
    bool tableEnded = false;
    quint32 declaredRows = 0;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        if (ended)
            throw malformed(QStringLiteral("结束之后还有数据"));
        if (bytes.size() - pos < 5)
            throw malformed(QStringLiteral("帧头不完整"));
        const char kind = bytes.at(pos);
        const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + pos + 1);
        pos += 5;
        // Compared in 64 bits so a length near 4 GiB cannot wrap; for example, 10 bytes left and a
        // declared 12 fails.
        if (quint64(length) > quint64(bytes.size() - pos))
            throw malformed(QStringLiteral("帧长度超出数据"));
        const QByteArray payload = bytes.mid(pos, qsizetype(length));
        pos += qsizetype(length);
        switch (kind) {
        case TableNames:
            readPayload(payload, answer.tableNames);
            break;
        case TableStart:
            if (started)
                throw malformed(QStringLiteral("表开始两次"));
            readPayload(payload, answer.table, answer.columns, declaredRows);
            started = true;
            break;
        case Row: {
            if (!started || tableEnded)
                throw malformed(QStringLiteral("表外的行"));
            QVariantList values;
            readPayload(payload, values);
            if (values.size() != answer.columns.size())
                throw malformed(QStringLiteral("行的值数与字段数不符"));
            // Checked before appending, so with 2 declared rows a third row fails at once.
            if (quint64(answer.rows.size()) >= declaredRows)
                throw malformed(QStringLiteral("行数多于声明"));
            answer.rows.append(values);
            break;
        }
        case TableEnd: {
            quint32 written = 0;
            readPayload(payload, written);
            // The end frame's count must equal both the declared count and the number of rows
            // actually read.
            if (!started || written != declaredRows || quint64(answer.rows.size()) != written)
                throw malformed(QStringLiteral("行数与声明不符"));
            tableEnded = true;
            break;
        }
        case Failure:
            readPayload(payload, answer.failure);
            break;
        case End:
            // The end frame must be empty and cannot close a table left open, though a stream with
            // no table at all may end.
            if (!payload.isEmpty() || (started && !tableEnded))
                throw malformed(QStringLiteral("表未结束"));
            ended = true;
            break;
        default:
            throw malformed(QStringLiteral("未知的帧"));
        }
    }
    if (!ended && answer.failure.isEmpty())
        throw malformed(QStringLiteral("没有结束帧"));
    return answer;
}

} // namespace rudu::startup::legacyframes
