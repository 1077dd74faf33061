/*
 * Keeps documents in a writable Xapian database under the row ID, with their text normalized,
 * indexed without positions, CJK text as n-grams and the heading weighted five times. Two metadata
 * keys hold the database identity and the last applied generation, which IndexKeeper compares. A
 * search opens the folder read-only on each call, so it sees the last commit, and combines one
 * query per word with AND. xapianGuard turns every Xapian error into Error.
 */
#include "fulltext/TextIndex.h"

#include <QByteArray>
#include <QFileInfo>
#include <xapian.h>

namespace rudu::fulltext {

namespace {
const std::string kDatabaseIdKey = "rudu:database";
const std::string kGenerationKey = "rudu:generation";
// The heading counts this many times a word of the body.
constexpr Xapian::termcount kHeadingWeight = 5;

// The explicit size keeps embedded zero characters from cutting the string.
std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Xapian::TermGenerator makeGenerator()
{
    Xapian::TermGenerator generator;
    generator.set_flags(Xapian::TermGenerator::FLAG_CJK_NGRAM);
    return generator;
}

// The body must return a value; bodies that have none return 0.
template <class F> auto xapianGuard(const char* what, F&& body)
{
    try {
        return body();
    } catch (const Xapian::Error& e) {
        throw Error(QStringLiteral("全文索引%1出错: %2")
                        .arg(QString::fromUtf8(what), fromUtf8(e.get_msg())));
    }
}

bool isCjk(const std::string& term)
{
    // A term is CJK when its first character is one (the n-gram mode never
    // mixes them with Latin letters).
    const QString t = fromUtf8(term);
    if (t.isEmpty())
        return false;
    // A surrogate pair is combined, so a character outside the Basic Multilingual Plane is tested
    // by its code point.
    const char32_t c = t.at(0).isHighSurrogate() && t.size() > 1
                           ? QChar::surrogateToUcs4(t.at(0), t.at(1))
                           : char32_t(t.at(0).unicode());
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F) ||
           (c >= 0x3040 && c <= 0x30FF);
}

// Counts code points, so two supplementary characters count 2, not 4.
qsizetype characterCount(const std::string& term)
{
    return fromUtf8(term).toUcs4().size();
}

// The query of one word: the same terms as the index made of it. CJK runs
// need all their pairs (or their one character); a Latin word matches
// itself and, as a prefix, longer words.
Xapian::Query wordQuery(const QString& word)
{
    // Uses the same flags as indexing, so the terms produced match those stored.
    Xapian::TermGenerator generator = makeGenerator();
    Xapian::Document scratch;
    generator.set_document(scratch);
    generator.index_text(utf8(word));
    std::vector<std::string> terms;
    for (auto it = scratch.termlist_begin(); it != scratch.termlist_end(); ++it)
        terms.push_back(*it);
    std::vector<Xapian::Query> parts;
    std::vector<std::string> cjkSingles;
    bool cjkPair = false;
    for (const std::string& term : terms) {
        if (isCjk(term)) {
            if (characterCount(term) >= 2) {
                cjkPair = true;
                parts.emplace_back(term);
            } else {
                cjkSingles.push_back(term);
            }
            continue;
        }
        // Latin terms also match as a prefix, expanded to at most 200 terms, the most frequent
        // kept.
        parts.emplace_back(Xapian::Query::OP_OR, Xapian::Query(term),
                           Xapian::Query(Xapian::Query::OP_WILDCARD, term, 200,
                                         Xapian::Query::WILDCARD_LIMIT_MOST_FREQUENT));
    }
    // A single character alone is searched as itself; beside pairs it is
    // already in them.
    if (!cjkPair)
        for (const std::string& single : cjkSingles)
            parts.emplace_back(single);
    // Punctuation alone gives an empty query, which searchIndex skips.
    if (parts.empty())
        return {};
    return Xapian::Query(Xapian::Query::OP_AND, parts.begin(), parts.end());
}
} // namespace

QStringList queryWords(const QString& query)
{
    // The first cut bounds the normalization work; normalization can change the length, so the
    // result is cut again.
    QString text = normalizedText(query.left(kMaxQueryLength * 4)).left(kMaxQueryLength);
    // Non-spacing marks stay so that accents remain part of their word; surrogates stay so that
    // supplementary characters survive.
    for (QChar& c : text)
        if (!c.isLetterOrNumber() && c.category() != QChar::Mark_NonSpacing && !c.isSurrogate())
            c = QLatin1Char(' ');
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    words.removeDuplicates();
    return words;
}

// inTransaction records an open transaction so the destructor can cancel it.
struct TextIndex::Private
{
    Xapian::WritableDatabase db;
    Xapian::TermGenerator generator = makeGenerator();
    bool inTransaction = false;
};

// With create false the open fails when the folder holds no index, which sync treats as damaged.
TextIndex::TextIndex(const QString& folder, bool create) : d(std::make_unique<Private>())
{
    xapianGuard("打开", [&] {
        d->db = Xapian::WritableDatabase(utf8(folder),
                                         create ? Xapian::DB_CREATE_OR_OPEN : Xapian::DB_OPEN);
        return 0;
    });
}

TextIndex::~TextIndex()
{
    try {
        // An uncommitted batch is discarded, and the index keeps its last commit.
        if (d->inTransaction)
            d->db.cancel_transaction();
        d->db.close();
    } catch (const Xapian::Error&) {
        // A close that fails leaves the last commit: nothing more to keep.
    }
}

void TextIndex::replace(int id, const DocumentText& text)
{
    // IDs of zero or less are never stored, matching the rows the document count includes.
    if (id <= 0)
        return;
    xapianGuard("写入", [&] {
        Xapian::Document doc;
        d->generator.set_document(doc);
        // Each heading term gets five times the within-document frequency of a body term.
        d->generator.index_text_without_positions(utf8(normalizedText(text.heading)),
                                                  kHeadingWeight);
        d->generator.index_text_without_positions(utf8(normalizedText(text.body)));
        // The row ID is the document ID, so writing again overwrites the earlier text.
        d->db.replace_document(Xapian::docid(id), doc);
        return 0;
    });
}

void TextIndex::remove(int id)
{
    if (id <= 0)
        return;
    xapianGuard("删除", [&] {
        try {
            d->db.delete_document(Xapian::docid(id));
        } catch (const Xapian::DocNotFoundError&) {
            // not indexed: nothing to remove
        }
        return 0;
    });
}

IndexState TextIndex::state() const
{
    return xapianGuard("读取", [&] {
        IndexState s;
        s.databaseId = fromUtf8(d->db.get_metadata(kDatabaseIdKey));
        const std::string generation = d->db.get_metadata(kGenerationKey);
        // An empty value gives -1, which sync never accepts. A value that is not a number gives 0.
        s.generation = generation.empty() ? -1 : QByteArray::fromStdString(generation).toLongLong();
        return s;
    });
}

void TextIndex::setState(const IndexState& state)
{
    xapianGuard("写入", [&] {
        d->db.set_metadata(kDatabaseIdKey, utf8(state.databaseId));
        d->db.set_metadata(kGenerationKey, std::to_string(state.generation));
        return 0;
    });
}

qint64 TextIndex::documentCount() const
{
    return xapianGuard("读取", [&] { return qint64(d->db.get_doccount()); });
}

void TextIndex::begin()
{
    xapianGuard("写入", [&] {
        // begin_transaction(true) makes the transaction's end also write to disk.
        d->db.begin_transaction(true);
        d->inTransaction = true;
        return 0;
    });
}

void TextIndex::commit()
{
    // Ends the transaction begun by begin() when one is open, and otherwise commits plainly, as
    // rebuild does.
    xapianGuard("提交", [&] {
        if (d->inTransaction) {
            d->inTransaction = false;
            d->db.commit_transaction();
        } else {
            d->db.commit();
        }
        return 0;
    });
}

void TextIndex::flush()
{
    xapianGuard("提交", [&] {
        d->db.commit();
        return 0;
    });
}

SearchResult searchIndex(const QString& folder, const QString& query, int limit)
{
    SearchResult result;
    result.words = queryWords(query);
    if (result.words.isEmpty())
        return result;
    return xapianGuard("查询", [&] {
        std::vector<Xapian::Query> parts;
        for (const QString& word : result.words) {
            Xapian::Query q = wordQuery(word);
            if (!q.empty())
                parts.push_back(q);
        }
        if (parts.empty())
            return result;
        // Opened per call and read-only, so searching needs no lock on the writer in the index's
        // thread.
        Xapian::Database db(utf8(folder));
        Xapian::Enquire enquire(db);
        enquire.set_query(Xapian::Query(Xapian::Query::OP_AND, parts.begin(), parts.end()));
        // Results come in relevance order, at most `limit` of them.
        const Xapian::MSet matches = enquire.get_mset(0, Xapian::doccount(limit));
        for (auto it = matches.begin(); it != matches.end(); ++it)
            result.ids.append(int(*it));
        return result;
    });
}

// Reports a missing or unreadable index as the default state instead of throwing.
IndexState readIndexState(const QString& folder)
{
    if (!QFileInfo::exists(folder))
        return {};
    try {
        Xapian::Database db(utf8(folder));
        IndexState s;
        s.databaseId = fromUtf8(db.get_metadata(kDatabaseIdKey));
        const std::string generation = db.get_metadata(kGenerationKey);
        s.generation = generation.empty() ? -1 : QByteArray::fromStdString(generation).toLongLong();
        return s;
    } catch (const Xapian::Error&) {
        return {};
    }
}

} // namespace rudu::fulltext
