/*
 * Decodes stored text and web files into QString by a fixed order of guesses, and re-encodes them
 * as UTF-8 with a byte-order mark for outside viewers. decodeText tries a byte-order mark, then
 * strict UTF-8, then the declared label as sorted by familyOf, and ends at GB18030, where
 * isGb18030 checks the byte structure to set exact. declaredEncoding scans a page head for an XML
 * or meta declaration, decodePage joins the two, and readableCopy picks one of them by extension.
 * looksLikeText is a separate test over the first 64 KB.
 */
#include "common/core/TextCodec.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace rudu::textcodec {

namespace {

const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

bool decodeStrictly(const QByteArray& bytes, QStringConverter::Encoding encoding, QString& out)
{
    // Stateless, so each call decodes the bytes afresh and keeps no partial sequence for a later
    // call.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    out = decoder.decode(bytes);
    // A sequence cut off at the end is no error to a stateless decoder.
    const qsizetype unit =
        encoding == QStringConverter::Utf16LE || encoding == QStringConverter::Utf16BE   ? 2
        : encoding == QStringConverter::Utf32LE || encoding == QStringConverter::Utf32BE ? 4
                                                                                         : 1;
    // The length check catches trailing bytes the decoder does not report. For example, five bytes
    // after a UTF-16 mark give 5 % 2 = 1 and fail.
    return !decoder.hasError() && bytes.size() % unit == 0;
}

// GB18030's byte structure: ASCII; two bytes (lead 0x81-0xFE, trail
// 0x40-0x7E or 0x80-0xFE); four bytes (0x81-0xFE, 0x30-0x39, 0x81-0xFE,
// 0x30-0x39). Checked here rather than trusting the converter to report
// every malformed sequence.
bool isGb18030(const QByteArray& bytes)
{
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = at(i);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // 0x80 and 0xFF never lead a multi-byte sequence, and a lead byte in the last position has
        // no trail.
        if (b == 0x80 || b == 0xFF || i + 1 >= n)
            return false;
        const unsigned char b2 = at(i + 1);
        if ((b2 >= 0x40 && b2 <= 0x7E) || (b2 >= 0x80 && b2 <= 0xFE)) {
            i += 2;
            continue;
        }
        // A second byte that is neither a two-byte trail nor 0x30-0x39 fails. i + 3 >= n means
        // fewer than four bytes remain; with n = 5 and i = 2 only three are left.
        if (b2 < 0x30 || b2 > 0x39 || i + 3 >= n)
            return false;
        const unsigned char b3 = at(i + 2);
        const unsigned char b4 = at(i + 3);
        if (b3 < 0x81 || b3 > 0xFE || b4 < 0x30 || b4 > 0x39)
            return false;
        i += 4;
    }
    return true;
}

QString decodeGb18030(const QByteArray& bytes)
{
    QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
    // Latin-1 maps each byte to one character, so no byte is dropped.
    if (!decoder.isValid())
        return QString::fromLatin1(bytes); // a text codec library without GB18030
    return decoder.decode(bytes);
}

// windows-1252 as browsers read it (also for pages declaring ISO-8859-1 or
// ASCII): Latin-1 except 0x80-0x9F.
QString decodeWindows1252(const QByteArray& bytes)
{
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // There is one output character per input byte, so the string is sized to the byte count up
    // front and filled through its raw pointer.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *d++ = (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

enum class Family
{
    None, // nothing to try (unknown, or a Unicode form tried already)
    Gb18030,
    Windows1252,
    Other
};

Family familyOf(const QByteArray& label)
{
    // The caller lowercases and trims the label, so these lists hold lowercase names only. A
    // Unicode label gives None and falls through to GB18030.
    static const QByteArray unicode[] = {"utf-8",    "utf8",     "unicode-1-1-utf-8", "utf-16",
                                         "utf-16le", "utf-16be", "unicode",           "ucs-2",
                                         "utf-32",   "utf-32le", "utf-32be"};
    static const QByteArray chinese[] = {"gb2312",         "gbk",     "gb18030",     "x-gbk",
                                         "cp936",          "ms936",   "windows-936", "chinese",
                                         "csgb2312",       "gb_2312", "gb_2312-80",  "iso-ir-58",
                                         "csiso58gb231280"};
    static const QByteArray western[] = {
        "iso-8859-1", "iso8859-1", "iso_8859-1", "iso_8859-1:1987", "iso88591",   "latin1",
        "l1",         "ascii",     "us-ascii",   "ansi_x3.4-1968",  "cp1252",     "windows-1252",
        "x-cp1252",   "cp819",     "ibm819",     "iso-ir-100",      "csisolatin1"};
    if (label.isEmpty())
        return Family::None;
    for (const QByteArray& name : unicode)
        if (label == name)
            return Family::None;
    for (const QByteArray& name : chinese)
        if (label == name)
            return Family::Gb18030;
    for (const QByteArray& name : western)
        if (label == name)
            return Family::Windows1252;
    // Any other label is passed to Qt as an encoding name. The caller keeps the result only if Qt
    // knows the name and decodes without error.
    return Family::Other;
}

} // namespace

DecodedText decodeText(const QByteArray& bytes, const QByteArray& declared)
{
    DecodedText result;
    struct Mark
    {
        QByteArray bom;
        QStringConverter::Encoding encoding;
        const char* name;
    };
    // UTF-32LE before UTF-16LE: its mark begins with the other's.
    static const Mark marks[] = {
        {kUtf8Bom, QStringConverter::Utf8, "UTF-8"},
        {QByteArrayLiteral("\xFF\xFE\x00\x00"), QStringConverter::Utf32LE, "UTF-32LE"},
        {QByteArrayLiteral("\x00\x00\xFE\xFF"), QStringConverter::Utf32BE, "UTF-32BE"},
        {QByteArrayLiteral("\xFF\xFE"), QStringConverter::Utf16LE, "UTF-16LE"},
        {QByteArrayLiteral("\xFE\xFF"), QStringConverter::Utf16BE, "UTF-16BE"},
    };
    // Marks are checked in table order and the first match wins with no fallback. Bytes after a
    // mark that fail to decode still report that mark's encoding, with exact false.
    for (const Mark& mark : marks) {
        if (bytes.startsWith(mark.bom)) {
            result.exact = decodeStrictly(bytes.mid(mark.bom.size()), mark.encoding, result.text);
            result.encoding = mark.name;
            return result;
        }
    }
    // Plain ASCII passes here, so a pure-ASCII file reports UTF-8 whatever it declares.
    if (decodeStrictly(bytes, QStringConverter::Utf8, result.text)) {
        result.encoding = "UTF-8";
        return result;
    }

    // Trimmed and lowercased so that " GBK " matches the lists in familyOf.
    const QByteArray label = declared.trimmed().toLower();
    switch (familyOf(label)) {
    case Family::Gb18030:
        break; // the step below
    case Family::Windows1252:
        // Every byte maps to a character, so this branch cannot fail and exact stays true.
        result.text = decodeWindows1252(bytes);
        result.encoding = "windows-1252";
        return result;
    case Family::Other: {
        QStringDecoder decoder(label.constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid()) {
            QString text = decoder.decode(bytes);
            if (!decoder.hasError()) {
                result.text = text;
                // The reported name is the normalised label, so a declared "Shift_JIS" reports
                // "shift_jis".
                result.encoding = label;
                return result;
            }
        }
        break;
    }
    case Family::None:
        break;
    }

    // Reached for GB labels, for unknown or failing labels and when there is no label. exact
    // reflects only the structural check, not the codec's own errors.
    result.exact = isGb18030(bytes);
    result.text = decodeGb18030(bytes);
    result.encoding = "GB18030";
    return result;
}

QByteArray declaredEncoding(const QByteArray& bytes)
{
    static const QRegularExpression xml(
        QStringLiteral("^\\s*<\\?xml[^>]*\\sencoding\\s*=\\s*[\"']\\s*([A-Za-z0-9_.:-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the first 4096 bytes are searched. The UTF-8 mark is stripped so that the XML pattern,
    // which is anchored at the start, can match.
    QByteArray head = bytes.left(4096);
    if (head.startsWith(kUtf8Bom))
        head.remove(0, kUtf8Bom.size());
    // Latin-1 keeps each byte as one character, which is enough for ASCII declarations. The
    // captured name allows only letters, digits and _.:- so it converts back unchanged.
    const QString text = QString::fromLatin1(head);
    // An XML declaration takes precedence over a meta tag.
    QRegularExpressionMatch m = xml.match(text);
    if (!m.hasMatch())
        m = meta.match(text);
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

DecodedText decodePage(const QByteArray& bytes)
{
    return decodeText(bytes, declaredEncoding(bytes));
}

bool looksLikeText(const QByteArray& bytes)
{
    // A byte-order mark alone decides. The UTF-32LE mark also begins with FF FE and so counts
    // here.
    if (bytes.startsWith(kUtf8Bom) || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    const QByteArray head = bytes.left(65536);
    qsizetype controls = 0;
    for (const char c : head) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0)
            return false;
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1B)
            ++controls;
    }
    // At most one control byte per 50 bytes is allowed, so a 1000-byte head allows 20. Empty input
    // gives 0 <= 0 and counts as text.
    return controls * 50 <= head.size();
}

QByteArray readableCopy(const QByteArray& stored, const QString& extension)
{
    const QString ext = extension.toLower();
    DecodedText text;
    if (ext == QLatin1String(".txt") || ext == QLatin1String(".text") ||
        ext == QLatin1String(".csv"))
        text = decodeText(stored);
    else if (ext == QLatin1String(".htm") || ext == QLatin1String(".html"))
        text = decodePage(stored);
    else
        return stored;
    // A file already in UTF-8 with a mark is passed through unchanged. Anything else, including
    // UTF-8 without a mark, is re-encoded behind a new mark.
    if (text.encoding == "UTF-8" && stored.startsWith(kUtf8Bom))
        return stored;
    return kUtf8Bom + text.text.toUtf8();
}

} // namespace rudu::textcodec
