/*
 * Keeps an INI text as a list of lines, each with its own ending, and answers reads and edits
 * against that list without re-forming any other line. fromText splits the text into lines,
 * fromBytes adds byte-order mark handling, and load adds file access; toText and toBytes join the
 * lines back. Every query goes through findSection, which gives the header index and the index one
 * past the section's last line, then through findKey, which scans that range using the one-line
 * parsers above. Edits insert, replace or remove whole lines and take new endings from eol(), so
 * unchanged lines stay byte for byte.
 */
#include "common/core/IniDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace rudu {

namespace {
// The line without its ending.
QString body(const QString& line)
{
    // Strips every trailing "\n" and "\r", so "a\r\n" gives "a"; ending() is whatever this cut
    // off.
    int n = line.size();
    while (n > 0 && (line.at(n - 1) == QLatin1Char('\n') || line.at(n - 1) == QLatin1Char('\r')))
        --n;
    return line.left(n);
}

QString ending(const QString& line)
{
    // Empty only for an unterminated last line.
    return line.mid(body(line).size());
}

bool isComment(const QString& text)
{
    return text.startsWith(QLatin1Char(';'));
}

// The section name of a header line, or a null string when the line is none.
QString headerName(const QString& line)
{
    const QString t = body(line).trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return QString();
    // Only the first "]" closes the name and text after it is ignored, so "[ Net ] ; x" gives
    // "Net"; with no "]" the rest of the line is the name.
    const int close = t.indexOf(QLatin1Char(']'));
    const QString name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    // "[]" must still be a header, so an empty name is returned as an empty but non-null string,
    // which isHeader() counts.
    return name.isNull() ? QStringLiteral("") : name;
}

bool isHeader(const QString& line)
{
    return !headerName(line).isNull();
}

// The key of a "key=value" line, or a null string.
QString keyOf(const QString& line)
{
    const QString t = body(line);
    // A ";" comment never yields a key, even when it holds "=".
    if (isComment(t.trimmed()))
        return QString();
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return QString();
    const QString key = t.left(eq).trimmed();
    // A line like "=x" has an empty key and counts as no key line.
    return key.isEmpty() ? QString() : key;
}

QString valueOf(const QString& line)
{
    const QString t = body(line);
    // Meant only for lines where keyOf() found a key: the text after the first "=" is trimmed,
    // then one enclosing pair of quotes comes off, so ' "a b" ' gives 'a b'.
    QString v = t.mid(t.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    return v;
}

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasBreak(const QString& s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

bool writableKey(const QString& key)
{
    // A key is refused when it would read back as something else: an "=" would end the key
    // earlier, and a leading "[" or ";" would make the line a header or a comment.
    const QString k = key.trimmed();
    return !k.isEmpty() && !hasBreak(k) && !k.contains(QLatin1Char('=')) &&
           !k.startsWith(QLatin1Char('[')) && !k.startsWith(QLatin1Char(';'));
}

bool writableSection(const QString& section)
{
    // A "]" would close the header early, so "[a]b]" would read back as section "a".
    return !section.trimmed().isEmpty() && !hasBreak(section) &&
           !section.contains(QLatin1Char(']'));
}

// The value as written: blanks around it or enclosing quotes would be lost
// on reading, so such a value goes in quotes.
QString written(QString value, bool quoted)
{
    // Replacing "\r\n" first turns it into one blank rather than two.
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Quoting keeps what valueOf() would strip: " a" is written with quotes around it, and a value
    // already in quotes gains a second pair, so reading removes only the outer pair and gives it
    // back with its quotes.
    const bool needs = quoted || value != value.trimmed() ||
                       (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
                        value.endsWith(QLatin1Char('"')));
    return needs ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}
} // namespace

IniDocument IniDocument::fromText(const QString& text)
{
    IniDocument d;
    int start = 0;
    // A line ends after "\r\n", a lone "\r" or a "\n", ending kept: "a\r\nb\rc" gives "a\r\n",
    // "b\r" and "c".
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        else if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        d.m_lines.append(text.mid(start, i + 1 - start));
        start = i + 1;
    }
    // Text after the last break becomes an unterminated last line; an empty text gives no lines.
    if (start < text.size())
        d.m_lines.append(text.mid(start));
    return d;
}

IniDocument IniDocument::fromBytes(const QByteArray& bytes)
{
    // The mark is removed before decoding and remembered in m_bom so toBytes() writes it back.
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    IniDocument d = fromText(QString::fromUtf8(bom ? bytes.mid(3) : bytes));
    d.m_bom = bom;
    return d;
}

bool IniDocument::load(const QString& path, IniDocument* document, QString* error)
{
    *document = IniDocument();
    // A missing file is not an error: the document stays empty and the result is true.
    if (!QFileInfo::exists(path))
        return true;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    *document = fromBytes(in.readAll());
    return true;
}

QString IniDocument::toText() const
{
    // Lines carry their own endings, so joining with no separator restores the text exactly.
    return m_lines.join(QString());
}

QByteArray IniDocument::toBytes() const
{
    return (m_bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + toText().toUtf8();
}

bool IniDocument::save(const QString& path, QString* error) const
{
    QSaveFile out(path);
    const QByteArray bytes = toBytes();
    // A failure in any step (opening, a short write, the commit) leaves the old file in place and
    // reports QSaveFile's reason.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

IniDocument::Range IniDocument::findSection(const QString& section) const
{
    Range r;
    // Until the header is found, the first header whose name matches without regard to case is
    // taken; a later duplicate header only ends this section. The section ends at the next header
    // of any name, or at the end of the document.
    for (int i = 0; i < m_lines.size(); ++i) {
        if (r.header < 0) {
            if (same(headerName(m_lines[i]), section) && isHeader(m_lines[i]))
                r.header = i;
        } else if (isHeader(m_lines[i])) {
            r.end = i;
            return r;
        }
    }
    if (r.header >= 0)
        r.end = int(m_lines.size());
    return r;
}

int IniDocument::findKey(const Range& range, const QString& key) const
{
    if (range.header < 0)
        return -1;
    const QString k = key.trimmed();
    // The scan starts after the header and stops at the first match, so a repeated key resolves to
    // its first line; a missing section (header -1) gives -1.
    for (int i = range.header + 1; i < range.end; ++i)
        if (same(keyOf(m_lines[i]), k))
            return i;
    return -1;
}

QString IniDocument::eol() const
{
    // The first line that has an ending decides, so a file written with "\r\n" gets "\r\n" on new
    // lines too.
    for (const QString& line : m_lines) {
        const QString e = ending(line);
        if (!e.isEmpty())
            return e;
    }
    return QStringLiteral("\n"); // as the shipped file and the program have always written
}

void IniDocument::terminateLast()
{
    // An unterminated last line gets an ending, so a line appended after it starts on a line of
    // its own.
    if (!m_lines.isEmpty() && ending(m_lines.last()).isEmpty())
        m_lines.last() += eol();
}

bool IniDocument::hasSection(const QString& section) const
{
    return findSection(section).header >= 0;
}

bool IniDocument::contains(const QString& section, const QString& key) const
{
    return findKey(findSection(section), key) >= 0;
}

QString IniDocument::value(const QString& section, const QString& key,
                           const QString& defaultValue) const
{
    const int i = findKey(findSection(section), key);
    return i < 0 ? defaultValue : valueOf(m_lines[i]);
}

QStringList IniDocument::keys(const QString& section) const
{
    const Range r = findSection(section);
    QStringList result;
    // The r.header >= 0 test in the loop condition makes a missing section give an empty list; a
    // repeated key is listed once, spelled as on its first line.
    for (int i = r.header + 1; r.header >= 0 && i < r.end; ++i) {
        const QString k = keyOf(m_lines[i]);
        if (!k.isNull() && !result.contains(k, Qt::CaseInsensitive))
            result.append(k);
    }
    return result;
}

QStringList IniDocument::sectionLines(const QString& section) const
{
    const Range r = findSection(section);
    QStringList result;
    for (int i = r.header + 1; r.header >= 0 && i < r.end; ++i) {
        // Key lines and any other text that is not a comment are both returned.
        const QString t = body(m_lines[i]).trimmed();
        if (!t.isEmpty() && !isComment(t))
            result.append(t);
    }
    return result;
}

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    if (!writableSection(section) || !writableKey(key))
        return false;
    const Range r = findSection(section);
    const int at = findKey(r, key);
    if (at >= 0) {
        // Everything up to the value stays: indentation, the key's spelling, the blanks.
        const QString line = m_lines[at];
        const QString t = body(line);
        // from moves past "=" and the blanks after it, so in "Name = old" the part "Name = " stays
        // and only the value and the ending are rewritten.
        int from = t.indexOf(QLatin1Char('=')) + 1;
        while (from < t.size() && t.at(from).isSpace())
            ++from;
        const QString old = t.mid(from).trimmed();
        // A value that was in quotes stays in quotes, even when the new one would not need them.
        const bool quoted =
            old.size() >= 2 && old.startsWith(QLatin1Char('"')) && old.endsWith(QLatin1Char('"'));
        m_lines[at] = t.left(from) + written(value, quoted) + ending(line);
        return true;
    }
    const QString line = key.trimmed() + QLatin1Char('=') + written(value, false);
    if (r.header >= 0) {
        // The new key goes after the section's last non-blank line, so blank lines before the next
        // header stay after it; in an empty section, last stops at the header itself.
        int last = r.end - 1;
        while (last > r.header && body(m_lines[last]).trimmed().isEmpty())
            --last;
        // That line may be the document's unterminated last line, so it gets an ending before the
        // insert.
        if (ending(m_lines[last]).isEmpty())
            m_lines[last] += eol();
        m_lines.insert(last + 1, line + eol());
        return true;
    }
    terminateLast();
    // A new section is set off by a blank line, unless the document is empty or already ends with
    // a blank line.
    if (!m_lines.isEmpty() && !body(m_lines.last()).trimmed().isEmpty())
        m_lines.append(eol());
    m_lines.append(QLatin1Char('[') + section.trimmed() + QLatin1Char(']') + eol());
    m_lines.append(line + eol());
    return true;
}

bool IniDocument::setSectionHead(const QString& section,
                                 const QList<QPair<QString, QString>>& values)
{
    if (!writableSection(section))
        return false;
    // Every key is checked before anything is removed, so a bad name returns false with the
    // document unchanged.
    for (const auto& v : values)
        if (!writableKey(v.first))
            return false;
    // Removing every old line of each key first leaves each key exactly once, at the head.
    for (const auto& v : values)
        remove(section, v.first);
    Range r = findSection(section);
    // Without the section, setValue() creates it and appends the keys in the order given.
    if (r.header < 0) {
        for (const auto& v : values)
            setValue(section, v.first, v.second);
        return true;
    }
    // The header may be the unterminated last line; it needs an ending before lines go in under
    // it.
    if (ending(m_lines[r.header]).isEmpty())
        m_lines[r.header] += eol();
    // Each insert moves the rest down, so at walks forward and the keys keep the given order.
    int at = r.header + 1;
    for (const auto& v : values)
        m_lines.insert(at++,
                       v.first.trimmed() + QLatin1Char('=') + written(v.second, false) + eol());
    return true;
}

bool IniDocument::remove(const QString& section, const QString& key)
{
    Range r = findSection(section);
    bool found = false;
    // findKey() runs again after each removal, so every duplicate goes; r.end drops by one to keep
    // the range ending at the same line.
    for (int at = findKey(r, key); at >= 0; at = findKey(r, key)) {
        m_lines.removeAt(at);
        --r.end;
        found = true;
    }
    return found;
}

} // namespace rudu
