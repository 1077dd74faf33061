#pragma once

#include "common/core/RuduError.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

namespace rudu::startup {

// The tables of an old installation's data file "QMSX.myw", read once to
// migrate them into the collection database. Table names compare without
// regard to case, as they do in the old file.
class LegacyTableSource
{
public:
    virtual ~LegacyTableSource() = default;

    // The user tables (system tables left out).
    virtual QStringList tableNames() = 0;

    // Every row of the table in stored order, column name -> value (NULL as an
    // invalid QVariant). Throws rudu::Error when the table cannot be read.
    virtual QVector<QVariantMap> rows(const QString& table) = 0;
};

// The file is no data file of the old format at all (as opposed to a data
// file that is damaged, which is a plain rudu::Error).
class LegacyFileUnreadable : public Error
{
public:
    using Error::Error;
};

// Tables held in memory.
class InMemoryLegacySource : public LegacyTableSource
{
public:
    void setTable(const QString& name, const QVector<QVariantMap>& rows);

    QStringList tableNames() override { return m_names; }
    QVector<QVariantMap> rows(const QString& table) override;

private:
    QStringList m_names;
    QHash<QString, QVector<QVariantMap>> m_rows; // by upper-case name
};

} // namespace rudu::startup
