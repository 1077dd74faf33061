#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace rudu::storage {

// A statement whose named parameters (":@NAME" or ":NAME") were replaced by
// positional markers, with the names in the order of their markers. Text in
// quotes and comments is left alone.
struct ParsedStatement
{
    QString sql;
    QStringList parameterNames; // as written, without the leading ":"
};

ParsedStatement parseParameters(const QString& text);

// Parameter names compare without regard to case or a leading "@".
QString normalizedParameterName(const QString& name);

// Named parameter values of a statement.
class ParameterValues
{
public:
    void set(const QString& name, const QVariant& value);
    QVariant value(const QString& name) const; // null when not set
    // The values in the order of the statement's markers.
    QVariantList forMarkers(const QStringList& names) const;
    void clear() { m_values.clear(); }

private:
    QVector<QPair<QString, QVariant>> m_values; // normalised name -> value
};

// The top-level shape of a SELECT statement.
struct SelectShape
{
    bool isSelect = false;
    QString table;        // first table after FROM, as the engine names it
    int listStart = 0;    // the select list is text[listStart, listEnd)
    int listEnd = 0;
    QStringList items;    // the select list split at top-level commas, trimmed
};

SelectShape analyseSelect(const QString& text);

// The column a select-list item names when it is a plain column reference
// ("TIMU", "\"TIMU\"", "t.TIMU"), upper-cased for unquoted names; empty for
// expressions, aliases and "*".
QString plainColumnName(const QString& item);

// Quotes an identifier for the engine ("QMSX_xiaohua" -> "\"QMSX_xiaohua\"").
QString quoteIdentifier(const QString& name);

// True for names made of letters, digits, "_" and "$" only: the names the
// program builds into statement text.
bool isPlainIdentifier(const QString& name);

} // namespace rudu::storage
