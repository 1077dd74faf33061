#pragma once

#include "startup/legacy/LegacyTableSource.h"

#include <memory>

namespace rudu::startup {

// The old data file read directly with libmdb: Jet 3, Jet 4 and ACE files,
// read-only, with no password. Values: whole numbers as int, money, single,
// double and decimal as double, yes/no as bool, text and memo as QString,
// date-time as a local QDateTime, binary and OLE objects as QByteArray.
// Jet 4 and ACE files store Unicode text; Jet 3 text is read as GBK, the code
// page of the program that wrote these files.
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

    // Releases the file; reading afterwards throws rudu::Error.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace rudu::startup
