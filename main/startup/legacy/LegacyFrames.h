#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

// What the legacy reader process writes on its standard output: a sequence
// of frames, each a kind byte, the payload's length (4 bytes, little endian)
// and the payload (QDataStream, Qt 6.4 format).
//
//   'N' table names   QStringList
//   'T' table start   QString name, QStringList columns, quint32 declared rows
//   'R' row           QVariantList values in column order
//   'F' table end     quint32 rows written
//   'X' read error    QString message
//   'E' end           (empty); the last frame of a complete answer
namespace rudu::startup::legacyframes {

enum Kind : char
{
    TableNames = 'N',
    TableStart = 'T',
    Row = 'R',
    TableEnd = 'F',
    Failure = 'X',
    End = 'E',
};

// Exit codes of the reader.
enum ExitCode
{
    Complete = 0,
    Usage = 1,
    ReadFailed = 2,
    CannotOpen = 3,
};

// One frame with its payload built from the given values.
template <typename... T> QByteArray frame(Kind kind, const T&... values);

QByteArray encodeFrame(Kind kind, const QByteArray& payload);

// The reader's whole answer taken apart. Throws rudu::Error when the bytes are
// not a complete, well-formed answer (cut short, a frame longer than what is
// left, values that do not match the columns, an answer without its end).
struct Answer
{
    QStringList tableNames;
    QString table;
    QStringList columns;
    QVector<QVariantList> rows;
    QString failure; // the reader's own message when it sent 'X'
};
Answer parseAnswer(const QByteArray& bytes);

} // namespace rudu::startup::legacyframes

#include <QDataStream>
#include <QIODevice>

namespace rudu::startup::legacyframes {

template <typename... T> QByteArray frame(Kind kind, const T&... values)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    (out << ... << values);
    return encodeFrame(kind, payload);
}

} // namespace rudu::startup::legacyframes
