/*
 * Helpers with no database or window code for importing and exporting files. They cover path
 * parts, the extension-to-kind table, checks of content against its extension, picture inlining
 * into pages, the export page wrapper, Internet shortcut bytes, and safe, unique file names.
 * checkImportContent uses kindForExtension to decide which extensions are checked at all.
 * safeFileName leaves room for the "(n)" that UniqueNames::claim may append. Failures are reported
 * by throwing rudu::Error.
 */
#include "transfer/TransferFormats.h"

#include "common/core/RuduError.h"
#include "common/core/TextCodec.h"
#include "common/core/WinColor.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace rudu::transfer {

namespace {
const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// True when `prefix` follows an optional kUtf8Bom and any run of spaces, tabs, CR and LF, compared
// without regard to case. For example, "\r\n  <HTML" matches "<". Content that ends before the
// prefix is complete fails, because mid returns fewer bytes.
bool startsAfterSpace(const QByteArray& bytes, const QByteArray& prefix)
{
    qsizetype i = bytes.startsWith(kUtf8Bom) ? 3 : 0;
    while (i < bytes.size() && (bytes.at(i) == ' ' || bytes.at(i) == '\t' || bytes.at(i) == '\r' ||
                                bytes.at(i) == '\n'))
        ++i;
    return bytes.mid(i, prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

const QByteArray kOle2 = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
const QByteArray kZip = QByteArrayLiteral("PK\x03\x04");

// Always throws; the message is the mismatch text followed by `what`.
[[noreturn]] void notWhatItSays(const QString& what)
{
    throw Error(QStringLiteral("文件内容与扩展名不符，不是") + what);
}
} // namespace

// Only the last path part is searched, so a dot in a folder name is not taken as the extension.
// "Report.DOC" gives ".doc", "README" gives "", and ".bashrc" gives ".bashrc".
QString lowerExtension(const QString& path)
{
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.mid(dot).toLower() : QString();
}

QString fileNameOf(const QString& path)
{
    // The later of the last "/" and "\" wins, so mixed separators work. When neither occurs, the
    // result is -1 and mid(0) returns the whole path.
    const qsizetype slash =
        qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

QString baseNameOf(const QString& path)
{
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts: "archive.tar.gz" gives "archive.tar", and ".x" gives "".
    return dot >= 0 ? name.left(dot) : name;
}

QString kindForExtension(const QString& extension)
{
    static const QHash<QString, QString> kinds = {
        {QStringLiteral(".doc"), QStringLiteral("DOC")},
        {QStringLiteral(".docx"), QStringLiteral("DOC")},
        {QStringLiteral(".rtf"), QStringLiteral("DOC")},
        {QStringLiteral(".txt"), QStringLiteral("DOC")},
        {QStringLiteral(".wps"), QStringLiteral("DOC")},
        {QStringLiteral(".xls"), QStringLiteral("XLS")},
        {QStringLiteral(".xlsx"), QStringLiteral("XLS")},
        {QStringLiteral(".htm"), QStringLiteral("WEBDR")},
        {QStringLiteral(".html"), QStringLiteral("WEBDR")},
        {QStringLiteral(".mht"), QStringLiteral("WEBDR")},
        {QStringLiteral(".mhtml"), QStringLiteral("WEBDR")},
    };
    // The lookup is lower-cased, so ".DOCX" gives "DOC". An unknown or empty extension gives empty
    // text, which checkImportContent treats as "not checked".
    return kinds.value(extension.toLower());
}

QString inlinePictures(const QString& page, const std::function<QString(const QString&)>& resolve)
{
    static QMimeDatabase mimes;
    // Caches each reference's result, failures included as empty text. A picture referenced many
    // times is then resolved, read and encoded only once.
    QHash<QString, QString> done; // reference -> data address (empty: leave)
    const auto dataFor = [&](const QString& reference) -> QString {
        auto it = done.constFind(reference);
        if (it != done.constEnd())
            return it.value();
        QString data;
        // Blank references and references that are already data: addresses are never passed to
        // resolve; any other reference is trimmed first. The cache key is the untrimmed reference.
        const QString path =
            reference.trimmed().isEmpty() || reference.startsWith(QLatin1String("data:"))
                ? QString()
                : resolve(reference.trimmed());
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = file.readAll();
                const QMimeType mime = mimes.mimeTypeForFileNameAndData(path, bytes);
                // The type is judged from both the name and the bytes. Only image/ types are
                // inlined, so a reference that resolves to something else stays as written.
                if (mime.name().startsWith(QLatin1String("image/")))
                    data = QStringLiteral("data:") + mime.name() + QStringLiteral(";base64,") +
                           QString::fromLatin1(bytes.toBase64());
            }
        }
        done.insert(reference, data);
        return data;
    };

    // Group 1 keeps the attribute name, "=" and their spacing. Groups 2, 3 and 4 hold a
    // double-quoted, a single-quoted or a bare value; only one of them takes part in any match.
    static const QRegularExpression attribute(
        QStringLiteral("(\\b(?:src|background)\\s*=\\s*)(?:\"([^\"]*)\"|'([^']*)'|([^\\s>\"']+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Same shape for url(...), with group 5 keeping the spacing and the closing parenthesis.
    static const QRegularExpression cssUrl(
        QStringLiteral("(\\burl\\(\\s*)(?:\"([^\"]*)\"|'([^']*)'|([^)\\s\"']+))(\\s*\\))"),
        QRegularExpression::CaseInsensitiveOption);
    // Only &amp; and &quot; are undone before the reference is looked up.
    const auto htmlUnescape = [](QString s) {
        s.replace(QLatin1String("&amp;"), QLatin1String("&"));
        s.replace(QLatin1String("&quot;"), QLatin1String("\""));
        return s;
    };

    QString out;
    qsizetype last = 0;
    // Attributes first, then CSS url() in what is left; both passes keep everything else.
    auto it = attribute.globalMatch(page);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // A group that took no part is null, so the first non-null group of 2, 3 and 4 is the
        // value.
        QString value = m.captured(2);
        if (value.isNull())
            value = m.captured(3);
        if (value.isNull())
            value = m.captured(4);
        const QString data = dataFor(htmlUnescape(value));
        // A reference left unchanged copies nothing yet; its text is copied later, together with
        // the next replacement or the tail after the loop.
        if (data.isEmpty())
            continue;
        // The data address is always written in double quotes, whatever quoting the page used. For
        // example, src=a.png becomes src="data:image/png;base64,...".
        out += page.mid(last, m.capturedStart() - last) + m.captured(1) + QLatin1Char('"') + data +
               QLatin1Char('"');
        last = m.capturedEnd();
    }
    out += page.mid(last);

    // The second pass runs over the first pass's output. Values that pass wrote start with data:,
    // and dataFor leaves those alone, so they are not encoded twice.
    QString result;
    last = 0;
    auto css = cssUrl.globalMatch(out);
    while (css.hasNext()) {
        const QRegularExpressionMatch m = css.next();
        QString value = m.captured(2);
        if (value.isNull())
            value = m.captured(3);
        if (value.isNull())
            value = m.captured(4);
        const QString data = dataFor(htmlUnescape(value));
        if (data.isEmpty())
            continue;
        result += out.mid(last, m.capturedStart() - last) + m.captured(1) + QLatin1Char('"') +
                  data + QLatin1Char('"') + m.captured(5);
        last = m.capturedEnd();
    }
    result += out.mid(last);
    return result;
}

void checkImportContent(const QByteArray& content, const QString& extension)
{
    // An extension without a kind returns at once, so unknown files pass unchecked. An empty file
    // is refused only for known kinds.
    const QString ext = extension.toLower();
    if (kindForExtension(ext).isEmpty())
        return;
    if (content.isEmpty())
        throw Error(QStringLiteral("文件是空的"));

    // .doc and .wps accept the kOle2 or kZip signature, rich text, or markup starting with "<"
    // after optional whitespace.
    if (ext == QLatin1String(".doc") || ext == QLatin1String(".wps")) {
        // Word files also come as rich text or markup under this name; the office program reads
        // them all.
        if (!content.startsWith(kOle2) && !content.startsWith(kZip) &&
            !startsAfterSpace(content, "{\\rtf") && !startsAfterSpace(content, "<"))
            notWhatItSays(QStringLiteral("Word文档"));
        return;
    }
    if (ext == QLatin1String(".xls")) {
        if (!content.startsWith(kOle2) && !content.startsWith(kZip) &&
            !startsAfterSpace(content, "<"))
            notWhatItSays(QStringLiteral("Excel文档"));
        return;
    }
    if (ext == QLatin1String(".docx") || ext == QLatin1String(".xlsx")) {
        if (!content.startsWith(kZip))
            notWhatItSays(ext == QLatin1String(".docx") ? QStringLiteral("Word文档")
                                                        : QStringLiteral("Excel文档"));
        return;
    }
    if (ext == QLatin1String(".rtf")) {
        if (!startsAfterSpace(content, "{\\rtf"))
            notWhatItSays(QStringLiteral("RTF文档"));
        return;
    }
    if (ext == QLatin1String(".txt")) {
        if (!textcodec::looksLikeText(content))
            notWhatItSays(QStringLiteral("文本文件"));
        return;
    }
    if (ext == QLatin1String(".mht") || ext == QLatin1String(".mhtml")) {
        // Only the first 8192 bytes are examined. A NUL byte there refuses the file, and the head
        // must contain "MIME-Version:" (case as written) or "content-type:" in any case.
        const QByteArray head = content.left(8192);
        if (head.contains('\0') ||
            (!head.contains("MIME-Version:") && !head.toLower().contains("content-type:")))
            notWhatItSays(QStringLiteral("MHT网页文件"));
        return;
    }
    // ".htm", ".html"
    if (!textcodec::looksLikeText(content) ||
        !textcodec::decodePage(content).text.contains(QLatin1Char('<')))
        notWhatItSays(QStringLiteral("网页文件"));
}

QString exportPageText(const QString& html, const QString& backgroundPicture,
                       const QVariant& backgroundColour)
{
    // "&" is escaped before '"', so the "&quot;" added here is not escaped again.
    const auto quoted = [](QString v) {
        v.replace(QLatin1Char('&'), QLatin1String("&amp;"));
        v.replace(QLatin1Char('"'), QLatin1String("&quot;"));
        return QLatin1Char('"') + v + QLatin1Char('"');
    };
    QString page = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 "
                                  "Transitional//EN\"><HTML><HEAD><META content=\"text/html; "
                                  "charset=gb2312\" http-equiv=Content-Type><META name=GENERATOR "
                                  "content=\"MSHTML 8.00.6001.19393\"></HEAD><BODY ");
    // A blank picture adds no background attribute. The colour is added only when the variant is
    // valid and not null; it is read with toLongLong and converted by htmlColorFromWin.
    if (!backgroundPicture.trimmed().isEmpty())
        page += QStringLiteral(" background=") + quoted(backgroundPicture);
    if (!backgroundColour.isNull() && backgroundColour.isValid())
        page +=
            QStringLiteral(" bgColor=") + quoted(htmlColorFromWin(backgroundColour.toLongLong()));
    page += QLatin1Char('>');
    QString body = html;
    // CR LF is folded first and lone CR after it, so "a\r\nb\rc" gives three lines, each written
    // with CR LF. A trailing line break leaves an empty last line, which still gets CR LF.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        page += line + QLatin1String("\r\n");
    page += QLatin1String("</BODY></HTML>\r\n");
    return page;
}

QString shortcutAddress(const QString& address)
{
    QString a;
    // Characters below 0x20 and DEL are dropped, the rest is trimmed again, and one trailing "/"
    // is removed: "example.org/" gives "example.org".
    for (const QChar c : address.trimmed())
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            a += c;
    a = a.trimmed();
    if (a.endsWith(QLatin1Char('/')))
        a.chop(1);
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (!a.isEmpty() && !scheme.match(a).hasMatch())
        a.prepend(QStringLiteral("http://"));
    QString out;
    // Each UTF-8 byte of 0x80 or more, and each space, becomes "%" plus two upper-case hex digits,
    // so "a b" gives "a%20b". The result is ASCII only, which the toLatin1 in internetShortcut
    // relies on.
    for (const char byte : a.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        if (b >= 0x80 || b == ' ')
            out += QStringLiteral("%%1").arg(uint(b), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QLatin1Char(byte);
    }
    return out;
}

QByteArray internetShortcut(const QString& address, const QByteArray& existing)
{
    const QByteArray urlLine = "URL=" + shortcutAddress(address).toLatin1();
    QList<QByteArray> lines;
    // Lines of the existing file are split after CR LF is folded to LF. Trailing blank lines are
    // dropped, so an appended section follows the content directly.
    if (!existing.isEmpty()) {
        QByteArray text = existing;
        text.replace("\r\n", "\n");
        lines = text.split('\n');
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
    }
    qsizetype section = -1;
    // Finds the first [InternetShortcut] header, ignoring case and surrounding blanks.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).trimmed().compare("[InternetShortcut]", Qt::CaseInsensitive) == 0) {
            section = i;
            break;
        }
    // Without a section, a blank line separates the new one from any existing content, and the
    // header and the URL line are appended.
    if (section < 0) {
        if (!lines.isEmpty())
            lines.append(QByteArray());
        lines.append("[InternetShortcut]");
        lines.append(urlLine);
    } else {
        qsizetype at = -1;
        qsizetype end = lines.size();
        // Searches only inside the section, stopping at the next line that starts with "[". The
        // first key named URL, in any case and with any blanks before "=", is replaced.
        for (qsizetype i = section + 1; i < lines.size(); ++i) {
            const QByteArray t = lines.at(i).trimmed();
            if (t.startsWith('[')) {
                end = i;
                break;
            }
            const qsizetype eq = t.indexOf('=');
            if (eq > 0 && t.left(eq).trimmed().compare("URL", Qt::CaseInsensitive) == 0) {
                at = i;
                break;
            }
        }
        if (at >= 0)
            lines[at] = urlLine;
        else
            lines.insert(section + 1 <= end ? section + 1 : end, urlLine);
    }
    // Every line, the last included, ends with CR LF.
    return lines.join("\r\n") + "\r\n";
}

QString safeFileName(const QString& title, const QString& extension, const QString& fallback)
{
    static const QString removed = QStringLiteral("/\\:*?\"<>|");
    QString name;
    // The title is trimmed and cut to 255 UTF-16 units before filtering. Control characters, DEL
    // and the characters in `removed` are dropped.
    for (const QChar c : title.trimmed().left(255))
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F && !removed.contains(c))
            name += c;
    const auto tidy = [](QString& n) {
        while (!n.isEmpty() && (n.endsWith(QLatin1Char('.')) || n.endsWith(QLatin1Char(' '))))
            n.chop(1);
        while (!n.isEmpty() && n.startsWith(QLatin1Char(' ')))
            n.remove(0, 1);
    };
    tidy(name);
    if (name.isEmpty())
        name = fallback;
    static const QRegularExpression reserved(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the part before the first dot is compared with the device names, and "_" is appended to
    // the whole name: "nul" gives "nul_", and "con.txt" gives "con.txt_".
    if (reserved.match(name.section(QLatin1Char('.'), 0, 0).trimmed()).hasMatch())
        name += QLatin1Char('_');
    // Room for the extension and a number "(nnnn)" that keeps names apart.
    constexpr int kRoom = 6;
    // Both limits hold at once. With ".htm" (4 bytes, 4 units), the name may have at most 245
    // UTF-8 bytes and 245 units, which is 81 characters of 3 UTF-8 bytes each.
    const qsizetype byteLimit = 255 - kRoom - extension.toUtf8().size();
    const qsizetype unitLimit = 255 - kRoom - extension.size();
    while (!name.isEmpty() && (name.toUtf8().size() > byteLimit || name.size() > unitLimit)) {
        // Cuts one unit at a time. When a high surrogate is left at the end, it goes too, so no
        // half pair remains.
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    // Cutting can expose trailing dots or blanks, so the name is tidied again. `fallback` itself
    // is neither filtered nor cut.
    tidy(name);
    if (name.isEmpty())
        name = fallback;
    return name;
}

QString UniqueNames::claim(const QString& base, const QString& extension)
{
    QString candidate = base + extension;
    // Names are compared lower-cased: "a" with ".htm" gives "a.htm", then "a(2).htm", then
    // "a(3).htm". The returned name keeps the caller's case.
    for (int n = 2; m_used.contains(candidate.toLower()); ++n)
        candidate = base + QStringLiteral("(%1)").arg(n) + extension;
    m_used.insert(candidate.toLower());
    return candidate;
}

} // namespace rudu::transfer
