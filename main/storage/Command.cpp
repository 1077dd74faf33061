#include "Command.h"

#include "SqlText.h"

#include <QSqlQuery>

namespace rudu::storage {

void Command::setParam(const QString& name, const QVariant& value)
{
    const QString key = normalizedParameterName(name);
    for (auto& p : m_params) {
        if (p.first == key) {
            p.second = value;
            return;
        }
    }
    m_params.append({key, value});
}

int Command::execute()
{
    if (!m_connection)
        throw DbError(QStringLiteral("命令没有数据库连接"));
    const ParsedStatement parsed = parseParameters(m_text);
    QVariantList values;
    for (const QString& name : parsed.parameterNames) {
        const QString key = normalizedParameterName(name);
        QVariant v;
        for (const auto& p : m_params)
            if (p.first == key)
                v = p.second;
        values << v;
    }
    QSqlQuery q = m_connection->run(parsed.sql, values);
    return q.numRowsAffected();
}

int Command::execute(Connection& connection, const QString& text, const QVector<QPair<QString, QVariant>>& params)
{
    Command command(&connection);
    command.setCommandText(text);
    for (const auto& p : params)
        command.setParam(p.first, p.second);
    return command.execute();
}

} // namespace rudu::storage
