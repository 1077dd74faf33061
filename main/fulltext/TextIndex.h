#pragma once

#include "common/core/RuduError.h"
#include "fulltext/DocumentText.h"

#include <memory>
#include <QString>
#include <QStringList>
#include <QVector>

namespace rudu::fulltext {

// What the index was built from, stored in the same commit as its documents:
// the database's identity and the last change of the log it holds.
struct IndexState
{
    QString databaseId;
    qint64 generation = -1; // -1: never completed
};

// A query as the index takes it: the words the user typed, each a term
// list. Everything is text: quotes, operators, "*" and parentheses are
// punctuation; the query is capped at kMaxQueryLength characters.
struct SearchResult
{
    QVector<int> ids;  // best first
    QStringList words; // the words searched for, to highlight
};

constexpr int kMaxQueryLength = 256;

// The words of a query (normalized, punctuation dropped, capped).
QStringList queryWords(const QString& query);

// The writable index in a folder (Xapian), created when missing. Throws
// Error when it cannot be opened (damaged, locked).
class TextIndex
{
public:
    explicit TextIndex(const QString& folder, bool create = true);
    ~TextIndex();
    TextIndex(const TextIndex&) = delete;
    TextIndex& operator=(const TextIndex&) = delete;

    void replace(int id, const DocumentText& text);
    void remove(int id);
    IndexState state() const;
    void setState(const IndexState& state);
    qint64 documentCount() const;
    // Writes what was added so far; a batch begun with begin() is written as
    // a whole by commit() or not at all.
    void begin();
    void commit();
    void flush();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Searches the index in a folder (read-only). Throws Error when there is no
// readable index.
SearchResult searchIndex(const QString& folder, const QString& query, int limit = 500);
// The state of the index in a folder without opening it for writing; an
// empty state when there is none.
IndexState readIndexState(const QString& folder);

} // namespace rudu::fulltext
