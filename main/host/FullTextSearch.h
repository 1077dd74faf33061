#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace rudu::host {

// The full-text search of every document's text; provided by the full-text
// feature. The window's search box asks it when its 全文 choice is on.
class FullTextSearch
{
public:
    struct Result
    {
        QVector<int> ids;  // the documents found, most relevant first
        QStringList words; // the words searched for (to highlight them)
    };

    virtual ~FullTextSearch() = default;
    // True when the index is up to the database (else the title search serves).
    virtual bool isReady() const = 0;
    // The documents whose text holds every word of `text`; never throws and
    // never shows a message: any text is taken as words. Empty ids (and
    // words) when the index cannot answer now.
    virtual Result search(const QString& text) = 0;
};

} // namespace rudu::host
