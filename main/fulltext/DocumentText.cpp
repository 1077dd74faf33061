/*
 * Turns a document record into the text a full-text index reads: a heading made from title, author
 * and category, and a body chosen by the record's trimmed kind. RTF bodies are read into a
 * QTextDocument and kept as plain text. Pages go through htmlText, which drops tags, comments and
 * script-like content, decodes character references and puts a line break at each block tag.
 * Office files are handed to the caller's reader together with an extension. normalizedText
 * applies compatibility normalization and case folding.
 */
#include "fulltext/DocumentText.h"

#include "common/core/TextCodec.h"
#include "formats/rtf/RtfDocument.h"

#include <QHash>
#include <QSet>
#include <QTextDocument>

namespace rudu::fulltext {

namespace {
// Opening and closing tags both count, so words in neighbouring blocks or cells do not run
// together; htmlText lowercases the name first, so "<BR>" matches.
bool isBlockTag(QStringView name)
{
    static const QSet<QString> blocks{
        QStringLiteral("p"),          QStringLiteral("br"),     QStringLiteral("div"),
        QStringLiteral("li"),         QStringLiteral("ul"),     QStringLiteral("ol"),
        QStringLiteral("tr"),         QStringLiteral("td"),     QStringLiteral("th"),
        QStringLiteral("table"),      QStringLiteral("h1"),     QStringLiteral("h2"),
        QStringLiteral("h3"),         QStringLiteral("h4"),     QStringLiteral("h5"),
        QStringLiteral("h6"),         QStringLiteral("hr"),     QStringLiteral("pre"),
        QStringLiteral("blockquote"), QStringLiteral("title"),  QStringLiteral("section"),
        QStringLiteral("article"),    QStringLiteral("dd"),     QStringLiteral("dt"),
        QStringLiteral("option"),     QStringLiteral("img"),    QStringLiteral("body"),
        QStringLiteral("html"),       QStringLiteral("header"), QStringLiteral("footer"),
        QStringLiteral("nav"),        QStringLiteral("center")};
    return blocks.contains(name.toString());
}

// A named reference's character; 0 for a name this table lacks.
char32_t namedReference(QStringView name)
{
    static const QHash<QString, char32_t> names{
        {QStringLiteral("amp"), U'&'},    {QStringLiteral("lt"), U'<'},
        {QStringLiteral("gt"), U'>'},     {QStringLiteral("quot"), U'"'},
        {QStringLiteral("apos"), U'\''},  {QStringLiteral("nbsp"), U' '},
        {QStringLiteral("copy"), U'©'},   {QStringLiteral("reg"), U'®'},
        {QStringLiteral("middot"), U'·'}, {QStringLiteral("hellip"), U'…'},
        {QStringLiteral("mdash"), U'—'},  {QStringLiteral("ndash"), U'–'},
        {QStringLiteral("ldquo"), U'“'},  {QStringLiteral("rdquo"), U'”'},
        {QStringLiteral("lsquo"), U'‘'},  {QStringLiteral("rsquo"), U'’'},
        {QStringLiteral("times"), U'×'},  {QStringLiteral("divide"), U'÷'},
        {QStringLiteral("laquo"), U'«'},  {QStringLiteral("raquo"), U'»'},
        {QStringLiteral("deg"), U'°'},    {QStringLiteral("yen"), U'¥'},
        {QStringLiteral("emsp"), U' '},   {QStringLiteral("ensp"), U' '},
        {QStringLiteral("trade"), U'™'},  {QStringLiteral("bull"), U'•'},
        {QStringLiteral("sect"), U'§'},
    };
    return names.value(name.toString(), 0);
}

// Drops 0, values above 0x10FFFF and surrogate code points, so a bad numeric reference adds
// nothing instead of a broken character.
void appendCodePoint(QString& out, char32_t c)
{
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return;
    out += QString::fromUcs4(&c, 1);
}

// Decodes the reference at text[i] == '&'; returns the index after it, or
// i + 1 with a plain "&" when it is none.
qsizetype decodeReference(QStringView text, qsizetype i, QString& out)
{
    // The ';' must come within 12 characters of '&'. For "&amp;" at i = 0, end = 4, which passes;
    // for "AT&T; more", the text between is not a known name, so '&' stays literal.
    const qsizetype end = text.indexOf(QLatin1Char(';'), i + 1);
    if (end < 0 || end - i > 12) {
        out += QLatin1Char('&');
        return i + 1;
    }
    const QStringView name = text.mid(i + 1, end - i - 1);
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex =
            name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
        // "&#x41;" has the name "#x41", so mid(2) gives "41" read as hex, which is 0x41; "&#65;"
        // reads "65" as decimal. An empty or non-digit number fails and leaves '&' as text.
        const uint value = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        if (!ok) {
            out += QLatin1Char('&');
            return i + 1;
        }
        // A numeric no-break space (160) becomes a space.
        appendCodePoint(out, value == 0xA0 ? U' ' : char32_t(value));
        return end + 1;
    }
    const char32_t c = namedReference(name);
    if (c == 0) {
        out += QLatin1Char('&');
        return i + 1;
    }
    appendCodePoint(out, c);
    return end + 1;
}

// Text that is not RTF is returned as it is; RTF is read into a temporary document and only its
// plain text is kept.
QString plainOrRtf(const QString& text)
{
    if (!isRtf(text))
        return text;
    QTextDocument document;
    readRtf(text, &document);
    return document.toPlainText();
}

QString extensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash =
        qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    // Returns the extension with its dot, lowercased, only when the last dot follows the last '/'
    // or '\'. "x\Report.DOC" gives ".doc", while "a.b/c" gives an empty string because the dot
    // sits before the slash.
    return dot > slash ? fileName.mid(dot).toLower() : QString();
}

// An address also as its words: "https://www.example.com/a_b" gives
// "https www example com a b".
QString addressWords(const QString& address)
{
    QString words = address;
    for (QChar& c : words)
        if (!c.isLetterOrNumber())
            c = QLatin1Char(' ');
    // The address is kept whole and, on the next line, as words, so both forms can be found.
    return address + QLatin1Char('\n') + words;
}
} // namespace

QString htmlText(const QString& html)
{
    QString out;
    out.reserve(html.size() / 2);
    const QStringView text(html);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            i = decodeReference(text, i, out);
            continue;
        }
        if (c != QLatin1Char('<')) {
            out += c;
            ++i;
            continue;
        }
        // A comment is skipped through "-->"; an unclosed comment swallows the rest of the text.
        if (text.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        qsizetype j = i + 1;
        const bool closing = j < n && text.at(j) == QLatin1Char('/');
        if (closing)
            ++j;
        const qsizetype nameStart = j;
        while (j < n && (text.at(j).isLetterOrNumber() || text.at(j) == QLatin1Char('-') ||
                         text.at(j) == QLatin1Char(':')))
            ++j;
        // A '<' followed by no name character and not '!' or '?' is kept as text, as in "a < b".
        // "<!DOCTYPE" and "<?xml" go on as tags with an empty name.
        if (j == nameStart &&
            !(j < n && (text.at(j) == QLatin1Char('!') || text.at(j) == QLatin1Char('?')))) {
            out += c; // a "<" that begins no tag
            ++i;
            continue;
        }
        const QString name = text.mid(nameStart, j - nameStart).toString().toLower();
        // The tag ends at the first ">" outside quotes.
        QChar quote;
        // A '>' inside quotes does not end the tag: "<a title='x>y'>" ends at the last '>'. An
        // unclosed tag or quote consumes the rest of the input.
        while (j < n) {
            const QChar d = text.at(j);
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == QLatin1Char('"') || d == QLatin1Char('\'')) {
                quote = d;
            } else if (d == QLatin1Char('>')) {
                break;
            }
            ++j;
        }
        i = j < n ? j + 1 : n;
        // The content of these elements is skipped up to "</name" (any case) and the next '>'. A
        // closing tag of one of them falls through and adds nothing, since none is a block tag.
        if (!closing && (name == QLatin1String("script") || name == QLatin1String("style") ||
                         name == QLatin1String("noscript") || name == QLatin1String("template"))) {
            const QString close = QStringLiteral("</") + name;
            const qsizetype end = text.indexOf(close, i, Qt::CaseInsensitive);
            if (end < 0) {
                i = n;
            } else {
                const qsizetype gt = text.indexOf(QLatin1Char('>'), end);
                i = gt < 0 ? n : gt + 1;
            }
            continue;
        }
        if (isBlockTag(name))
            out += QLatin1Char('\n');
    }
    return out;
}

// These are the kinds whose body documentText builds from record.stored.
bool needsStoredFile(const QString& kind)
{
    return kind == QLatin1String("DOC") || kind == QLatin1String("XLS") ||
           kind == QLatin1String("WEBDR");
}

DocumentText documentText(const DocumentRecord& record, const OfficeTextReader& office)
{
    DocumentText text;
    QStringList heading{record.title, record.author};
    // A category of "..." is left out of the heading.
    if (record.category != QLatin1String("..."))
        heading << record.category;
    // Empty parts are removed, so the heading has no blank lines.
    heading.removeAll(QString());
    text.heading = heading.join(QLatin1Char('\n'));

    const QString kind = record.kind.trimmed();
    if (kind == QLatin1String("TextN")) {
        text.body = plainOrRtf(record.content);
        // An RTF body with no visible text falls back to record.html as it is stored.
        if (text.body.trimmed().isEmpty())
            text.body = record.html;
    } else if (kind == QLatin1String("Url")) {
        text.body = addressWords(record.fileName.trimmed());
    } else if (kind == QLatin1String("DOC") || kind == QLatin1String("XLS")) {
        // The body stays empty when no reader is given or no bytes are stored.
        if (office && !record.stored.isEmpty()) {
            QString extension = extensionOf(record.fileName);
            // A file name without an extension takes the kind instead: kind "XLS" gives ".xls".
            if (extension.isEmpty())
                extension = QLatin1Char('.') + kind.toLower();
            text.body = office(record.stored, extension);
        }
    } else if (kind == QLatin1String("WEBDR")) {
        const QString extension = extensionOf(record.fileName);
        const QString decoded = textcodec::decodePage(record.stored).text;
        // The stored bytes are decoded by decodePage; ".txt" and ".text" files are kept as
        // decoded, and everything else is stripped as HTML.
        text.body = extension == QLatin1String(".txt") || extension == QLatin1String(".text")
                        ? decoded
                        : htmlText(decoded);
    } else if (kind == QLatin1String("WJSCJ")) {
        QStringList names;
        for (const QString& path : record.favoriteFiles) {
            // Only the file name after the last '/' or '\' is kept; with no separator, slash is -1
            // and the whole path stays.
            const qsizetype slash =
                qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
            names << path.mid(slash + 1);
        }
        text.body = names.join(QLatin1Char('\n'));
    } else {
        // A page (also a row of no or an unknown kind); a page stored without
        // its body keeps the plain text beside it.
        text.body = htmlText(record.html);
        if (text.body.trimmed().isEmpty())
            text.body = plainOrRtf(record.content);
    }
    return text;
}

QString normalizedText(const QString& text)
{
    // NFKC folds compatibility forms before case folding, so the full-width "Ａ" (U+FF21) becomes
    // "a", and a query normalized the same way matches it.
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

} // namespace rudu::fulltext
