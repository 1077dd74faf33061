#pragma once

#include "startup/legacy/LegacyTableSource.h"

#include <functional>
#include <memory>
#include <QByteArray>
#include <QDateTime>

namespace rudu::startup {

// The old data file read directly with libmdb: Jet 3, Jet 4 and ACE files,
// read-only, with no password. Values: whole numbers as int, money, single,
// double and decimal as double, yes/no as bool, text and memo as QString,
// date-time as a wall-clock QDateTime (LegacyDateTime), binary and OLE
// objects as QByteArray. Jet 4 and ACE files store Unicode text; Jet 3 text,
// table and column names are read as GBK, the code page of the program that
// wrote these files.
//
// Every read is checked: the file is whole pages; every value lies inside its
// page and within the length its column declares; a long value (memo, OLE)
// yields exactly the bytes its reference declares; a table yields exactly the
// rows its definition counts. Anything else throws rudu::Error naming the table,
// row and column. libmdb itself may still loop on a damaged catalogue, so the
// program reads through the separate reader process (LegacyReaderSource).
class MdbLegacySource : public LegacyTableSource
{
public:
    // Opens the file; throws rudu::Error when it is not a readable data file.
    explicit MdbLegacySource(const QString& path);
    ~MdbLegacySource() override;
    MdbLegacySource(const MdbLegacySource&) = delete;
    MdbLegacySource& operator=(const MdbLegacySource&) = delete;

    QStringList tableNames() override;
    QVector<QVariantMap> rows(const QString& table) override;

    // Every row of the table, each as its values in column order, handed to
    // `row` as it is read (columns names the order). Throws like rows().
    using TableStart = std::function<void(const QStringList& columns, quint32 declaredRows)>;
    using RowValues = std::function<void(const QVariantList& values)>;
    void readTable(const QString& table, const TableStart& begin, const RowValues& row);

    // Releases the file; reading afterwards throws rudu::Error.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A stored date-time (days since 1899-12-30, the fraction the time of day) as
// the wall-clock date and time it shows. The value carries no time zone (it is
// held as UTC), so a time that a daylight-saving change skips in the local
// zone is still a valid value. Invalid only for a non-finite number.
QDateTime LegacyDateTime(double value);

// Jet 3 text in GBK. Bytes that are no GBK character (a lone lead byte, also
// at the very end) become U+FFFD, never nothing.
QString DecodeGbkText(const QByteArray& bytes);

// Jet 4 text: UTF-16LE, or "compressed" when it starts with FF FE. A byte left
// over at the end becomes U+FFFD.
QString DecodeJetUnicodeText(const QByteArray& bytes);

} // namespace rudu::startup
