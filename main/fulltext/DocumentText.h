#pragma once

#include <functional>
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace rudu::fulltext {

// The columns of a document row that hold its text, as the index reads them.
struct DocumentRecord
{
    int id = 0;
    QString kind;              // WENJIANLEIXING
    QString title;             // TIMU
    QString author;            // ZUOZHE
    QString category;          // FENLEI1
    QString html;              // HTML
    QString content;           // NEIRONG
    QString fileName;          // FILENAME (the address of a web address)
    QByteArray stored;         // OLEFILENEIRONG, read only for office and web files
    QStringList favoriteFiles; // the file names of a favorites document
};

// What the index holds of a document: the heading (title, author, 分类),
// which counts more, and the body.
struct DocumentText
{
    QString heading;
    QString body;
};

// The text of an office file (its bytes and extension, ".doc"); empty when
// it cannot be read. Runs in the index's thread.
using OfficeTextReader = std::function<QString(const QByteArray& bytes, const QString& extension)>;

// The text of a page: tags dropped (a tag inside a word leaves the word
// whole; a block ends a line), character references decoded, scripts, styles
// and comments skipped.
QString htmlText(const QString& html);

// The text of a document of any kind; office files through `office` (none:
// only their title).
DocumentText documentText(const DocumentRecord& record, const OfficeTextReader& office = {});

// Which rows need the stored file read.
bool needsStoredFile(const QString& kind);

// Full-width and half-width forms made one (NFKC) and case folded: what the
// index stores and what a query is compared with.
QString normalizedText(const QString& text);

} // namespace rudu::fulltext
