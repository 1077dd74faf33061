#pragma once

#include "storage/Connection.h"
#include "storage/SqlText.h"

#include <QVector>

namespace rudu::storage {

// Runs one statement with ":@NAME" parameters (always bound, never spliced).
class Command
{
public:
    explicit Command(Connection* connection = nullptr) : m_connection(connection) {}

    void setConnection(Connection* connection) { m_connection = connection; }
    void setCommandText(const QString& text) { m_text = text; }
    QString commandText() const { return m_text; }
    void setParam(const QString& name, const QVariant& value);
    void clearParams() { m_params.clear(); }

    // Runs the statement; returns the number of rows it changed. Throws DbError.
    int execute();

    // One statement with its named values, in one call.
    static int execute(Connection& connection, const QString& text,
                       const QVector<QPair<QString, QVariant>>& params = {});

private:
    Connection* m_connection;
    QString m_text;
    ParameterValues m_params;
};

} // namespace rudu::storage
