/*
 * Runs one statement through a Connection. It turns the text's named markers into positional ones
 * and binds the stored values in marker order. The static form builds a temporary Command for one
 * call.
 */
#include "storage/Command.h"

#include "storage/SqlText.h"

#include <QSqlQuery>

namespace rudu::storage {

void Command::setParam(const QString& name, const QVariant& value)
{
    m_params.set(name, value);
}

int Command::execute()
{
    if (!m_connection)
        throw DbError(QStringLiteral("命令没有数据库连接"));
    const ParsedStatement parsed = parseParameters(m_text);
    QSqlQuery q = m_connection->run(parsed.sql, m_params.forMarkers(parsed.parameterNames));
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
