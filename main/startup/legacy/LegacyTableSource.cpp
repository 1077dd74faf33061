/*
 * Keeps tables in memory keyed by upper-case name, so lookups ignore case.
 */
#include "startup/legacy/LegacyTableSource.h"

#include "common/core/RuduError.h"

namespace rudu::startup {

void InMemoryLegacySource::setTable(const QString& name, const QVector<QVariantMap>& rows)
{
    // Setting a table again replaces its rows but keeps its first spelling and place in the name
    // list.
    if (!m_rows.contains(name.toUpper()))
        m_names << name;
    m_rows.insert(name.toUpper(), rows);
}

QVector<QVariantMap> InMemoryLegacySource::rows(const QString& table)
{
    const auto it = m_rows.constFind(table.toUpper());
    if (it == m_rows.constEnd())
        throw Error(QStringLiteral("找不到表 %1").arg(table));
    return it.value();
}

} // namespace rudu::startup
