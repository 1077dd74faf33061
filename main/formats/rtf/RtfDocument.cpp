#include "formats/rtf/RtfDocument.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <limits>
#include <map>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace rudu {

namespace {

// ---------------------------------------------------------------------------
// Code pages

// The code page of the stored texts and of RTF without a declaration of its own.
constexpr int kChineseCodePage = 936;
// The code page \ansi selects.
constexpr int kAnsiCodePage = 1252;

// The code page of a font charset (\fcharsetN); 0 for "the document's".
int codePageOfCharset(int charset)
{
    // Charsets not listed give 0, so text in such a font is decoded in the document's code page
    // (see runCodePage).
    switch (charset) {
    case 0:
    case 2: // symbol fonts: their bytes are shown through the Western code page
        return 1252;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default:
        return 0;
    }
}

// Names as the text codecs know them, e.g. 850 becomes "IBM850" and 1251 "windows-1251"; a name
// the codecs lack yields an invalid decoder, which Decoders replaces.
QByteArray codecName(int codePage)
{
    switch (codePage) {
    case 936:
        return QByteArrayLiteral("GBK");
    case 950:
        return QByteArrayLiteral("Big5");
    case 932:
        return QByteArrayLiteral("Shift_JIS");
    case 10000:
        return QByteArrayLiteral("macintosh");
    case 437:
    case 850:
        return QByteArrayLiteral("IBM") + QByteArray::number(codePage);
    default:
        return QByteArrayLiteral("windows-") + QByteArray::number(codePage);
    }
}

// One stateless decoder per code page met in a document; a code page the
// text codecs do not know falls back to the Western one, then to Latin-1.
class Decoders
{
public:
    // The map entry is made on the first use of a code page and kept for the whole read. Being
    // stateless, a decoder keeps nothing between calls, so each call must get whole characters;
    // TextBuffer holds bytes back until a flush for that reason.
    QString decode(int codePage, const QByteArray& bytes)
    {
        auto& decoder = m_decoders[codePage];
        if (!decoder) {
            decoder = std::make_unique<QStringDecoder>(codecName(codePage).constData(),
                                                       QStringDecoder::Flag::Stateless);
            if (!decoder->isValid())
                decoder = std::make_unique<QStringDecoder>("windows-1252",
                                                           QStringDecoder::Flag::Stateless);
            if (!decoder->isValid())
                decoder = std::make_unique<QStringDecoder>(QStringConverter::Latin1,
                                                           QStringDecoder::Flag::Stateless);
        }
        return decoder->decode(bytes);
    }

private:
    std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;
};

// `text` in GBK, or empty when GBK cannot hold every character of it.
QByteArray encodeGbkExactly(const QString& text)
{
    // Round trip: a character GBK cannot hold is encoded as a substitute that decodes differently,
    // so the comparison fails. Empty text also gives empty bytes, so callers test text.isEmpty()
    // on their own.
    QStringEncoder encoder("GBK", QStringEncoder::Flag::Stateless);
    QStringDecoder decoder("GBK", QStringDecoder::Flag::Stateless);
    if (!encoder.isValid() || !decoder.isValid())
        return QByteArray();
    const QByteArray bytes = encoder.encode(text);
    return decoder.decode(bytes) == text ? bytes : QByteArray();
}

// Plain text: UTF-8 when the bytes are valid UTF-8, else GBK.
QString decodePlainText(const QByteArray& bytes)
{
    // hasError() reports malformed UTF-8 anywhere in the bytes; Latin-1 is the last resort when no
    // GBK codec exists.
    QStringDecoder utf8(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    if (gbk.isValid())
        return gbk.decode(bytes);
    return QString::fromLatin1(bytes);
}

// ---------------------------------------------------------------------------
// Reader

constexpr int kEnd = -1;
// A byte of byte input beyond ASCII: still to be decoded in the code page of
// its font. Characters of text input (below 0x10000) are taken as they are.
constexpr int kRawByte = 0x10000;
// Beyond this depth only m_overflow counts the groups, so their formatting changes stay in effect
// after they close.
constexpr int kMaxDepth = 512;     // deeper groups share the state of the deepest
constexpr int kMaxFallback = 4;    // \ucN beyond this would swallow real text
constexpr int kMaxWordLength = 32; // longer control words are not words of RTF
// Keeps the digit accumulation in qint64 from overflowing on long digit strings; the result is
// clamped to int afterwards.
constexpr qint64 kNumberCap = 1'000'000'000'000LL;
// Font sizes in half points: 2 is 1 pt.
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 3276; // 1638 pt

// The input as a sequence of units: ASCII, raw bytes (kRawByte | b) or
// UTF-16 code units of text input.
class Source
{
public:
    // Only pointers are kept: the array or string must stay alive and unchanged while the Source
    // is read.
    explicit Source(const QByteArray& bytes) : m_bytes(bytes.constData()), m_size(bytes.size()) {}
    explicit Source(const QString& text) : m_chars(text.constData()), m_size(text.size()) {}

    // Returns kEnd once every unit has been read, and keeps returning it.
    int next() { return m_pos < m_size ? unitAt(m_pos++) : kEnd; }
    int peek(qsizetype ahead = 0) const
    {
        return ahead < m_size - m_pos ? unitAt(m_pos + ahead) : kEnd;
    }
    // Compares before adding, so a huge count from \binN cannot overflow the position; it stops at
    // the end.
    void skip(qint64 count) { m_pos = count >= m_size - m_pos ? m_size : m_pos + count; }
    void seek(qsizetype pos) { m_pos = qBound<qsizetype>(0, pos, m_size); }

private:
    // E.g. byte 0xB0 gives 0x100B0, above any UTF-16 unit, so a raw byte is never mistaken for the
    // character U+00B0 of text input.
    int unitAt(qsizetype i) const
    {
        if (m_bytes) {
            const auto b = uchar(m_bytes[i]);
            return b < 0x80 ? int(b) : (kRawByte | b);
        }
        return m_chars[i].unicode();
    }

    const char* m_bytes = nullptr;
    const QChar* m_chars = nullptr;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
};

bool isAsciiLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

int hexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Text gathered from bytes in a code page and from characters.
class TextBuffer
{
public:
    void addByte(uchar byte) { m_bytes.append(char(byte)); }
    void addAscii(char c)
    {
        // Once bytes are waiting, ASCII joins them: it may be the second byte
        // of a double-byte character.
        if (m_bytes.isEmpty())
            m_text.append(QLatin1Char(c));
        else
            m_bytes.append(c);
    }
    // Waiting bytes are decoded first, so the character lands after them and the order of the text
    // is kept.
    void addUnit(char16_t unit, int codePage, Decoders& decoders)
    {
        decodeBytes(codePage, decoders);
        m_text.append(QChar(unit));
    }
    bool isEmpty() const { return m_bytes.isEmpty() && m_text.isEmpty(); }
    // Returns everything gathered and leaves both the byte and the text parts empty.
    QString take(int codePage, Decoders& decoders)
    {
        decodeBytes(codePage, decoders);
        QString text;
        text.swap(m_text);
        return text;
    }

private:
    void decodeBytes(int codePage, Decoders& decoders)
    {
        if (m_bytes.isEmpty())
            return;
        m_text += decoders.decode(codePage, m_bytes);
        m_bytes.clear();
    }

    QByteArray m_bytes;
    QString m_text;
};

// Text fit for the document: no control characters but tab, no characters
// the document keeps for itself, no unpaired surrogates.
QString sanitized(const QString& text)
{
    // E.g. a lone high surrogate becomes U+FFFD, U+2029 becomes U+2028 so it stays inside its
    // block, and U+FFFC, U+FDD0, U+FDD1 and control characters other than tab are dropped.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
        } else if (c.isSurrogate()) {
            out.append(QChar::ReplacementCharacter);
        } else if (u == QChar::ParagraphSeparator) {
            out.append(QChar(QChar::LineSeparator));
        } else if ((u < 0x20 && u != '\t') || u == 0x7f || u == 0xfdd0 || u == 0xfdd1 ||
                   u == QChar::ObjectReplacementCharacter || u == 0xfffe || u == 0xffff) {
            continue;
        } else {
            out.append(c);
        }
    }
    return out;
}

// Skip swallows all content; nested groups inherit it because each group starts as a copy of its
// parent's State.
enum class Dest : quint8
{
    Text,
    FontTable,
    ColorTable,
    Skip
};

// The properties a group carries.
struct State
{
    Dest dest = Dest::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    quint8 vertical = 0; // 0 normal, 1 superscript, 2 subscript
    int font = -1;       // -1: the default font (\deff)
    int halfPoints = 24;
    int color = -1;     // index into the colour table, -1 none
    int background = 0; // index into the colour table, 0 none
    int fallback = 1;   // \ucN
    Qt::Alignment align = Qt::AlignLeft;
    int leftTw = 0;
    int rightTw = 0;
    int firstTw = 0;
    int beforeTw = 0;
    int afterTw = 0;

    void plain()
    {
        bold = italic = underline = strike = false;
        vertical = 0;
        font = -1;
        halfPoints = 24;
        color = -1;
        background = 0;
    }
    // Resets paragraph properties only; character formatting stays.
    void pard()
    {
        align = Qt::AlignLeft;
        leftTw = rightTw = firstTw = beforeTw = afterTw = 0;
    }
};

enum class Kw
{
    SkipDest,
    FontTable,
    ColorTable,
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCpg,
    Deff,
    Uc,
    U,
    Bin,
    Par,
    Tab,
    Text, // a control word that stands for a character (see kWordChars)
    Plain,
    Pard,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    Font,
    FontSize,
    Color,
    Background,
    Super,
    Sub,
    NoSuperSub,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstIndent,
    SpaceBefore,
    SpaceAfter,
    Charset,
    Red,
    Green,
    Blue,
};

// Table rows end as paragraphs through Kw::Par, and cells are separated by tabs.
const std::unordered_map<std::string_view, char16_t>& wordChars()
{
    static const std::unordered_map<std::string_view, char16_t> chars = {
        {"line", 0x2028},      {"lquote", 0x2018},  {"rquote", 0x2019},  {"ldblquote", 0x201c},
        {"rdblquote", 0x201d}, {"bullet", 0x2022},  {"endash", 0x2013},  {"emdash", 0x2014},
        {"enspace", 0x2002},   {"emspace", 0x2003}, {"qmspace", 0x2005}, {"zwj", 0x200d},
        {"zwnj", 0x200c},      {"ltrmark", 0x200e}, {"rtlmark", 0x200f}, {"cell", '\t'},
        {"nestcell", '\t'},
    };
    return chars;
}

// Destinations whose content is not text of the document.
constexpr std::string_view kSkippedDestinations =
    "stylesheet info pict header headerl headerr headerf footer footerl footerr footerf "
    "fldinst objdata objclass objname themedata colorschememapping datastore latentstyles "
    "listtable listoverridetable rsidtbl xmlnstbl generator revtbl filetbl pgdsctbl xe tc "
    "txe template docvar fontemb fontfile falt panose userprops bkmkstart bkmkend pntxtb "
    "pntxta pn listpicture mmathPr atnid atnauthor annotation bkmkcolf bkmkcoll blipuid "
    "datafield formfield nonshppict shpinst sp sn sv";

// Built once: explicit words first, then underline kinds, skipped destinations and character
// words; emplace never overwrites, so on a duplicate the earlier entry wins.
const std::unordered_map<std::string_view, Kw>& keywords()
{
    static const std::unordered_map<std::string_view, Kw> words = [] {
        std::unordered_map<std::string_view, Kw> w = {
            {"fonttbl", Kw::FontTable},
            {"colortbl", Kw::ColorTable},
            {"ansi", Kw::Ansi},
            {"mac", Kw::Mac},
            {"pc", Kw::Pc},
            {"pca", Kw::Pca},
            {"ansicpg", Kw::AnsiCpg},
            {"deff", Kw::Deff},
            {"uc", Kw::Uc},
            {"u", Kw::U},
            {"bin", Kw::Bin},
            {"par", Kw::Par},
            {"page", Kw::Par},
            {"sect", Kw::Par},
            {"row", Kw::Par},
            {"nestrow", Kw::Par},
            {"tab", Kw::Tab},
            {"plain", Kw::Plain},
            {"pard", Kw::Pard},
            {"b", Kw::Bold},
            {"i", Kw::Italic},
            {"ulnone", Kw::UnderlineNone},
            {"strike", Kw::Strike},
            {"striked", Kw::Strike},
            {"f", Kw::Font},
            {"fs", Kw::FontSize},
            {"cf", Kw::Color},
            {"highlight", Kw::Background},
            {"cb", Kw::Background},
            {"chcbpat", Kw::Background},
            {"super", Kw::Super},
            {"sub", Kw::Sub},
            {"nosupersub", Kw::NoSuperSub},
            {"ql", Kw::AlignLeft},
            {"qc", Kw::AlignCenter},
            {"qr", Kw::AlignRight},
            {"qj", Kw::AlignJustify},
            {"qd", Kw::AlignJustify},
            {"li", Kw::LeftIndent},
            {"ri", Kw::RightIndent},
            {"fi", Kw::FirstIndent},
            {"sb", Kw::SpaceBefore},
            {"sa", Kw::SpaceAfter},
            {"fcharset", Kw::Charset},
            {"red", Kw::Red},
            {"green", Kw::Green},
            {"blue", Kw::Blue},
        };
        // Underline kinds; \ulc (underline colour) is not one of them.
        for (const char* kind : {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave",
                                 "ulldash", "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd",
                                 "ulthldash", "ululdbwave", "ulw", "ulwave"})
            w.emplace(kind, Kw::Underline);
        // Splits at single spaces; the last word has no space after it, so find gives npos and
        // substr takes the rest.
        for (std::string_view rest = kSkippedDestinations; !rest.empty();) {
            const size_t space = rest.find(' ');
            w.emplace(rest.substr(0, space), Kw::SkipDest);
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        }
        for (const auto& [word, c] : wordChars())
            w.emplace(word, Kw::Text);
        return w;
    }();
    return words;
}

struct Token
{
    enum Kind
    {
        None,
        Word,
        Symbol,
        Hex
    } kind = None;
    char name[kMaxWordLength + 1] = {};
    int length = 0; // of name; 0 for a word too long to be one
    bool hasParam = false;
    int param = 0;
    int symbol = 0; // Symbol: the character after the backslash
    int hex = 0;    // Hex: the byte

    std::string_view word() const { return std::string_view(name, size_t(length)); }
};

class Reader
{
public:
    Reader(Source& source, QTextDocument* doc) : m_src(source), m_cursor(doc) {}

    // After the loop, flushRun(true) writes even a trailing high surrogate, an unterminated font
    // entry is finished, and the last paragraph gets its format if no \par followed it.
    void run()
    {
        m_cursor.beginEditBlock();
        for (int c = m_src.next(); c != kEnd; c = m_src.next()) {
            if (m_skipFallback > 0) {
                if (c == '{' || c == '}') {
                    m_skipFallback = 0;
                } else if (c == '\r' || c == '\n') {
                    continue;
                } else {
                    // The whole control is consumed and counts as one fallback unit.
                    if (c == '\\')
                        readToken();
                    --m_skipFallback;
                    continue;
                }
            }
            switch (c) {
            case '{':
                openGroup();
                break;
            case '}':
                closeGroup();
                break;
            case '\\':
                control(readToken());
                break;
            default:
                character(c);
                break;
            }
        }
        flushRun(true);
        finishFontEntry();
        if (!m_blockEnded)
            m_cursor.setBlockFormat(blockFormat());
        m_cursor.endEditBlock();
    }

private:
    // The control word, symbol or hex escape after a backslash.
    Token readToken()
    {
        Token t;
        const int c = m_src.next();
        if (c == kEnd)
            return t;
        // Letters past kMaxWordLength are still consumed but the length becomes 0, so no keyword
        // can match.
        if (isAsciiLetter(c)) {
            t.kind = Token::Word;
            int length = 0;
            t.name[length++] = char(c);
            while (isAsciiLetter(m_src.peek())) {
                const int letter = m_src.next();
                if (length < kMaxWordLength)
                    t.name[length] = char(letter);
                ++length;
            }
            t.length = length <= kMaxWordLength ? length : 0;
            bool negative = false;
            // A minus sign is part of the word only when a digit follows it.
            if (m_src.peek() == '-' && isDigit(m_src.peek(1))) {
                m_src.next();
                negative = true;
            }
            if (isDigit(m_src.peek())) {
                qint64 value = 0;
                while (isDigit(m_src.peek())) {
                    // E.g. \fs99999999999999 stops growing at kNumberCap, the clamp gives INT_MAX,
                    // and FontSize then bounds it to 3276.
                    value = qMin(value * 10 + (m_src.next() - '0'), kNumberCap);
                }
                if (negative)
                    value = -value;
                t.hasParam = true;
                t.param = int(qBound(qint64(std::numeric_limits<int>::min()), value,
                                     qint64(std::numeric_limits<int>::max())));
            }
            // One space after a control word is its delimiter, not text.
            if (m_src.peek() == ' ')
                m_src.next();
            return t;
        }
        if (c == '\'') {
            int value = 0;
            int digits = 0;
            // At most two hex digits: \'4 gives byte 4, and \' with none gives a None token, which
            // control() ignores.
            while (digits < 2 && hexValue(m_src.peek()) >= 0) {
                value = value * 16 + hexValue(m_src.next());
                ++digits;
            }
            if (digits > 0) {
                t.kind = Token::Hex;
                t.hex = value;
            }
            return t;
        }
        // Any other character after a backslash, such as '{', '~', '*' or a line end.
        t.kind = Token::Symbol;
        t.symbol = c;
        return t;
    }

    void openGroup()
    {
        // Text gathered so far is written in the outer group's format before the group can change
        // it.
        flushRun();
        if (m_stack.size() < kMaxDepth)
            m_stack.append(m_state);
        else
            ++m_overflow;
        m_groupStart = true;
        m_starred = false;
    }

    void closeGroup()
    {
        flushRun();
        // The entry is finished while the state still says FontTable, before the pop may restore
        // another destination.
        if (m_state.dest == Dest::FontTable)
            finishFontEntry();
        m_groupStart = false;
        m_starred = false;
        // Groups closed past the depth limit only pay off the overflow count; the stack is popped
        // only after that.
        if (m_overflow > 0)
            --m_overflow;
        else if (!m_stack.isEmpty())
            m_state = m_stack.takeLast();
    }

    // The first control word of a group may make it a destination.
    void beginDestination(const Kw* kw)
    {
        // Called only for the first token of a group; m_groupStart is cleared whatever the token
        // was.
        m_groupStart = false;
        if (m_state.dest == Dest::Skip)
            return;
        // A new font table resets the pending entry number, and a new colour table clears the old
        // colours, so a second table replaces the first.
        if (kw && *kw == Kw::FontTable) {
            m_state.dest = Dest::FontTable;
            m_fontNumber = -1;
        } else if (kw && *kw == Kw::ColorTable) {
            m_state.dest = Dest::ColorTable;
            m_colors.clear();
            m_colorParts = 0;
        } else if (m_starred || (kw && *kw == Kw::SkipDest)) {
            // An unknown destination marked with \* is skipped whole.
            m_state.dest = Dest::Skip;
        }
    }

    void control(const Token& t)
    {
        if (t.kind == Token::None)
            return;
        if (t.kind == Token::Hex) {
            if (m_groupStart)
                beginDestination(nullptr);
            addByte(uchar(t.hex));
            return;
        }
        if (t.kind == Token::Symbol) {
            // \* means something only as the first token of a group; elsewhere it reaches
            // symbol(), which ignores it.
            if (t.symbol == '*' && m_groupStart) {
                m_starred = true;
                return;
            }
            if (m_groupStart)
                beginDestination(nullptr);
            symbol(t.symbol);
            return;
        }

        const auto& words = keywords();
        const auto found = t.length > 0 ? words.find(t.word()) : words.end();
        const Kw* kw = found != words.end() ? &found->second : nullptr;
        if (m_groupStart)
            beginDestination(kw);
        // Within skipped groups \binN still consumes its data, so binary bytes are not read as
        // braces or controls.
        if (m_state.dest == Dest::Skip) {
            if (kw && *kw == Kw::Bin)
                skipBinary(t);
            return;
        }
        if (!kw)
            return;
        // Words that add characters join the current run; all others flush first, so earlier text
        // keeps the format it was written in.
        if (*kw != Kw::U && *kw != Kw::Text && *kw != Kw::Tab && *kw != Kw::Uc)
            flushRun();
        word(*kw, t);
    }

    void word(Kw kw, const Token& t)
    {
        const int p = t.param;
        // E.g. \b and \b1 turn bold on, \b0 turns it off.
        const bool on = !t.hasParam || p != 0;
        switch (kw) {
        case Kw::SkipDest:
        case Kw::FontTable:
        case Kw::ColorTable:
            break;
        case Kw::Ansi:
            m_codePage = kAnsiCodePage;
            break;
        case Kw::Mac:
            m_codePage = 10000;
            break;
        case Kw::Pc:
            m_codePage = 437;
            break;
        case Kw::Pca:
            m_codePage = 850;
            break;
        case Kw::AnsiCpg:
            if (p > 0 && p < 100000)
                m_codePage = p;
            break;
        case Kw::Deff:
            // Without a number this gives font 0.
            m_defaultFont = p;
            break;
        case Kw::Uc:
            m_state.fallback = qBound(0, p, kMaxFallback);
            break;
        case Kw::U:
            unicode(t);
            break;
        case Kw::Bin:
            skipBinary(t);
            break;
        case Kw::Par:
            if (m_state.dest == Dest::Text)
                endParagraph();
            break;
        case Kw::Tab:
            addUnit(u'\t');
            break;
        case Kw::Text:
            // Kw::Text is given only to words of wordChars(), so at() finds the word.
            addUnit(wordChars().at(t.word()));
            break;
        case Kw::Plain:
            m_state.plain();
            break;
        case Kw::Pard:
            m_state.pard();
            break;
        case Kw::Bold:
            m_state.bold = on;
            break;
        case Kw::Italic:
            m_state.italic = on;
            break;
        case Kw::Underline:
            m_state.underline = on;
            break;
        case Kw::UnderlineNone:
            m_state.underline = false;
            break;
        case Kw::Strike:
            m_state.strike = on;
            break;
        case Kw::Font:
            // \f inside the font table begins a new entry and finishes one still pending without
            // its ';'; a negative number becomes 0.
            if (m_state.dest == Dest::FontTable) {
                finishFontEntry();
                m_fontNumber = qMax(0, p);
                m_fontCodePage = 0;
            } else {
                m_state.font = qMax(0, p);
            }
            break;
        case Kw::FontSize:
            // \fs alone returns to 24 half points (12 pt); e.g. \fs1 becomes 2.
            m_state.halfPoints = t.hasParam ? qBound(kMinHalfPoints, p, kMaxHalfPoints) : 24;
            break;
        case Kw::Color:
            m_state.color = qMax(0, p);
            break;
        case Kw::Background:
            m_state.background = qMax(0, p);
            break;
        case Kw::Super:
            m_state.vertical = on ? 1 : 0;
            break;
        case Kw::Sub:
            m_state.vertical = on ? 2 : 0;
            break;
        case Kw::NoSuperSub:
            m_state.vertical = 0;
            break;
        case Kw::AlignLeft:
            m_state.align = Qt::AlignLeft;
            break;
        case Kw::AlignCenter:
            m_state.align = Qt::AlignHCenter;
            break;
        case Kw::AlignRight:
            m_state.align = Qt::AlignRight;
            break;
        case Kw::AlignJustify:
            m_state.align = Qt::AlignJustify;
            break;
        case Kw::LeftIndent:
            m_state.leftTw = twips(p);
            break;
        case Kw::RightIndent:
            m_state.rightTw = twips(p);
            break;
        case Kw::FirstIndent:
            m_state.firstTw = twips(p);
            break;
        case Kw::SpaceBefore:
            m_state.beforeTw = qMax(0, twips(p));
            break;
        case Kw::SpaceAfter:
            m_state.afterTw = qMax(0, twips(p));
            break;
        case Kw::Charset:
            if (m_state.dest == Dest::FontTable)
                m_fontCodePage = codePageOfCharset(p);
            break;
        case Kw::Red:
        case Kw::Green:
        case Kw::Blue:
            if (m_state.dest == Dest::ColorTable) {
                const int value = qBound(0, p, 255);
                (kw == Kw::Red ? m_red : kw == Kw::Green ? m_green : m_blue) = value;
                ++m_colorParts;
            }
            break;
        }
    }

    static int twips(int value) { return qBound(-31680, value, 31680); } // 22 inches

    void symbol(int c)
    {
        // Escaped braces and backslash are literal characters; \~, \- and \_ give a no-break
        // space, a soft hyphen and a non-breaking hyphen; other symbols add nothing, except an
        // escaped tab.
        switch (c) {
        case '\\':
        case '{':
        case '}':
            character(c);
            break;
        case '~':
            addUnit(0x00a0);
            break;
        case '-':
            addUnit(0x00ad);
            break;
        case '_':
            addUnit(0x2011);
            break;
        case '\r':
        case '\n':
            // A backslash before a line end is a paragraph mark.
            if (m_state.dest == Dest::Text) {
                flushRun();
                endParagraph();
            }
            break;
        default:
            if (c == '\t')
                addUnit(u'\t');
            break;
        }
    }

    void unicode(const Token& t)
    {
        // Missing, zero or out-of-range values add nothing and set no skipping.
        if (!t.hasParam || t.param < -32768 || t.param > 65535 || t.param == 0)
            return; // not a character: its fallback stays as the text
        addUnit(char16_t(t.param < 0 ? t.param + 65536 : t.param));
        m_skipFallback = m_state.fallback;
    }

    void skipBinary(const Token& t)
    {
        if (t.hasParam && t.param > 0)
            m_src.skip(t.param);
    }

    void character(int c)
    {
        if (c == '\r' || c == '\n')
            return; // line ends of the RTF text itself mean nothing
        // A starred group whose first content is plain text is skipped as well.
        if (m_groupStart) {
            m_groupStart = false;
            if (m_starred && m_state.dest != Dest::Skip)
                m_state.dest = Dest::Skip;
        }
        switch (m_state.dest) {
        case Dest::Skip:
            return;
        case Dest::ColorTable:
            if (c == ';')
                finishColor();
            return;
        case Dest::FontTable:
            if (c == ';') {
                finishFontEntry();
                return;
            }
            break;
        case Dest::Text:
            break;
        }
        // Raw bytes await decoding, printable ASCII joins the buffer, tab becomes a unit, other
        // ASCII control characters are dropped, and characters of text input from 0x80 up are
        // taken as they are.
        if (c >= kRawByte) {
            addByte(uchar(c & 0xff));
        } else if (c < 0x80) {
            if (c == '\t')
                addUnit(u'\t');
            else if (c >= 0x20 && c < 0x7f)
                buffer().addAscii(char(c));
        } else {
            addUnit(char16_t(c));
        }
    }

    // Text gathered inside the font table is the name of the current entry.
    TextBuffer& buffer() { return m_state.dest == Dest::FontTable ? m_fontName : m_run; }

    void addByte(uchar byte)
    {
        // Bytes in colour tables and skipped groups are dropped. E.g. \'41 with nothing waiting
        // counts as ASCII 'A'; once bytes wait, it stays a byte, as it may be the second byte of a
        // double-byte character.
        if (m_state.dest == Dest::Text || m_state.dest == Dest::FontTable) {
            if (byte < 0x80 && buffer().isEmpty())
                buffer().addAscii(char(byte));
            else
                buffer().addByte(byte);
        }
    }

    void addUnit(char16_t unit)
    {
        if (m_state.dest == Dest::Text)
            m_run.addUnit(unit, runCodePage(), m_decoders);
        else if (m_state.dest == Dest::FontTable)
            m_fontName.addUnit(unit, fontNameCodePage(), m_decoders);
    }

    int runCodePage() const
    {
        // E.g. a document with \ansicpg1252 whose font 1 has \fcharset134 decodes text in \f1 as
        // 936.
        const auto font = m_fonts.constFind(m_state.font >= 0 ? m_state.font : m_defaultFont);
        return font != m_fonts.cend() && font->codePage ? font->codePage : m_codePage;
    }

    int fontNameCodePage() const { return m_fontCodePage ? m_fontCodePage : m_codePage; }

    // Called on ';', on the next \f, when a group closes inside the table and at the end. The name
    // is decoded in the entry's charset; an empty name or one seen before any \f adds nothing.
    void finishFontEntry()
    {
        if (m_fontName.isEmpty())
            return;
        const QString name = m_fontName.take(fontNameCodePage(), m_decoders).trimmed();
        if (m_fontNumber >= 0 && !name.isEmpty())
            m_fonts.insert(m_fontNumber, Font{sanitized(name), m_fontCodePage});
    }

    void finishColor()
    {
        // E.g. ";\red255\green0\blue0;" gives an invalid colour at index 0 and red at index 1;
        // components not given stay 0.
        m_colors.append(m_colorParts > 0 ? QColor(m_red, m_green, m_blue) : QColor());
        m_red = m_green = m_blue = 0;
        m_colorParts = 0;
    }

    QColor colorAt(int index) const
    {
        return index >= 0 && index < m_colors.size() ? m_colors.at(index) : QColor();
    }

    QTextCharFormat charFormat() const
    {
        QTextCharFormat format;
        const auto font = m_fonts.constFind(m_state.font >= 0 ? m_state.font : m_defaultFont);
        if (font != m_fonts.cend())
            format.setFontFamilies(QStringList{font->name});
        // E.g. \fs21 gives 10.5 pt.
        format.setFontPointSize(m_state.halfPoints / 2.0);
        format.setFontWeight(m_state.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(m_state.italic);
        format.setFontUnderline(m_state.underline);
        format.setFontStrikeOut(m_state.strike);
        if (m_state.vertical == 1)
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (m_state.vertical == 2)
            format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        const QColor color = colorAt(m_state.color);
        if (color.isValid())
            format.setForeground(color);
        // Background index 0 means none, so the first table entry is never used as a background.
        const QColor background = m_state.background > 0 ? colorAt(m_state.background) : QColor();
        if (background.isValid())
            format.setBackground(background);
        return format;
    }

    QTextBlockFormat blockFormat() const
    {
        // 1440 twips per inch over 96 pixels gives 15 twips per pixel: e.g. \li720 becomes 48
        // pixels.
        QTextBlockFormat format;
        format.setAlignment(m_state.align);
        // Twips to the document's pixels at 96 dots per inch.
        if (m_state.leftTw)
            format.setLeftMargin(m_state.leftTw / 15.0);
        if (m_state.rightTw)
            format.setRightMargin(m_state.rightTw / 15.0);
        if (m_state.firstTw)
            format.setTextIndent(m_state.firstTw / 15.0);
        if (m_state.beforeTw)
            format.setTopMargin(m_state.beforeTw / 15.0);
        if (m_state.afterTw)
            format.setBottomMargin(m_state.afterTw / 15.0);
        return format;
    }

    // The text gathered so far goes into the document in the current format.
    void flushRun(bool last = false)
    {
        // Decoding uses the current font's code page, so the run must be flushed before a font or
        // destination change.
        if (m_run.isEmpty())
            return;
        QString raw = m_run.take(runCodePage(), m_decoders);
        if (!last && !raw.isEmpty() && raw.back().isHighSurrogate()) {
            // The other half of the pair may come in the next group.
            m_run.addUnit(raw.back().unicode(), runCodePage(), m_decoders);
            raw.chop(1);
        }
        const QString text = sanitized(raw);
        if (text.isEmpty())
            return;
        // A paragraph ended earlier gets its new block only now that text follows, in the current
        // character format.
        if (m_blockEnded) {
            m_cursor.insertBlock(QTextBlockFormat(), charFormat());
            m_blockEnded = false;
        }
        m_cursor.insertText(text, charFormat());
    }

    // \par ends the paragraph; the next one begins with its first text, so
    // that the \par the rich edit writes after the last paragraph adds no
    // empty one.
    void endParagraph()
    {
        // Two \par in a row: the second makes the block of the first, so "a\par\par b" gives
        // blocks "a", an empty one, and "b", while "a\par" at the end gives only "a".
        if (m_blockEnded)
            m_cursor.insertBlock(QTextBlockFormat(), charFormat());
        // Properties in effect at \par belong to the paragraph it ends.
        m_cursor.setBlockFormat(blockFormat());
        m_blockEnded = true;
    }

    struct Font
    {
        QString name;
        int codePage = 0;
    };

    Source& m_src;
    QTextCursor m_cursor;
    Decoders m_decoders;

    State m_state;
    // Saved states of the open groups; closeGroup restores the top one.
    QList<State> m_stack;
    // Groups opened beyond kMaxDepth; each close consumes one before the stack is popped.
    int m_overflow = 0;
    // Set right after '{' until the group's first token, to detect destinations and \*.
    bool m_groupStart = false;
    bool m_starred = false;
    int m_skipFallback = 0;
    // A \par was seen and the next text must start a new block.
    bool m_blockEnded = false;

    TextBuffer m_run;
    // The document's code page until \ansi, \mac, \pc, \pca or \ansicpg; these apply in order, so
    // "\ansi\ansicpg936" ends at 936.
    int m_codePage = kChineseCodePage;
    int m_defaultFont = 0;

    QHash<int, Font> m_fonts;
    TextBuffer m_fontName;
    // The table entry being read; -1 until the first \f in the table.
    int m_fontNumber = -1;
    int m_fontCodePage = 0;

    QList<QColor> m_colors;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    // Components seen for the current colour; 0 makes the entry invalid, i.e. automatic.
    int m_colorParts = 0;
};

bool isBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where "{\rtf" is expected: after a byte-order mark and white space.
qsizetype rtfStart(const QByteArray& bytes)
{
    // Only the byte form skips a UTF-8 byte-order mark; space, tab, CR and LF are skipped after
    // it.
    qsizetype i = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (i < bytes.size() && isBlank(bytes.at(i)))
        ++i;
    return i;
}

qsizetype rtfStart(const QString& text)
{
    qsizetype i = text.startsWith(QChar(0xfeff)) ? 1 : 0;
    while (i < text.size() && isBlank(text.at(i).unicode()))
        ++i;
    return i;
}

template <typename Text> bool readInto(const Text& rtf, QTextDocument* doc)
{
    if (!doc)
        return false;
    // The load becomes no undo step; the previous setting is restored, and the document is marked
    // unmodified afterwards.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    const bool rich = isRtf(rtf);
    if (rich) {
        Source source(rtf);
        source.seek(rtfStart(rtf));
        Reader(source, doc).run();
    } else if constexpr (std::is_same_v<Text, QByteArray>) {
        doc->setPlainText(decodePlainText(rtf));
    } else {
        doc->setPlainText(rtf);
    }
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
    return rich;
}

// ---------------------------------------------------------------------------
// Writer

// Latin names of the Chinese system fonts; they are declared with the GB2312
// charset like the Chinese names.
bool isChineseFontName(const QString& name)
{
    // Any non-ASCII character in a name also counts as Chinese.
    static const QStringList names = {
        QStringLiteral("SimSun"),          QStringLiteral("NSimSun"),
        QStringLiteral("SimHei"),          QStringLiteral("KaiTi"),
        QStringLiteral("KaiTi_GB2312"),    QStringLiteral("FangSong"),
        QStringLiteral("FangSong_GB2312"), QStringLiteral("Microsoft YaHei"),
        QStringLiteral("DengXian"),        QStringLiteral("LiSu"),
        QStringLiteral("YouYuan"),         QStringLiteral("STSong"),
        QStringLiteral("STHeiti"),         QStringLiteral("STKaiti"),
        QStringLiteral("STFangsong")};
    for (const QChar c : name)
        if (c.unicode() >= 0x80)
            return true;
    return names.contains(name, Qt::CaseInsensitive);
}

void appendHexByte(QByteArray& out, uchar byte)
{
    // E.g. 0xB0 gives "\'b0".
    static const char digits[] = "0123456789abcdef";
    out += "\\'";
    out += digits[byte >> 4];
    out += digits[byte & 0xf];
}

void appendUnicodeUnit(QByteArray& out, char16_t unit)
{
    // RTF writes the code unit as a signed 16-bit number.
    out += "\\u";
    out += QByteArray::number(unit < 0x8000 ? int(unit) : int(unit) - 65536);
    out += '?';
}

void appendText(QByteArray& out, const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x7f) {
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == QChar::LineSeparator || u == QChar::ParagraphSeparator || u == '\n') {
            out += "\\line ";
        } else if (u == QChar::Nbsp) {
            out += "\\~";
        } else if (u == QChar::SoftHyphen) {
            out += "\\-";
        } else if (u == 0x2011) {
            out += "\\_";
        } else if (u < 0x20 || u == 0x7f || u == QChar::ObjectReplacementCharacter || u == 0xfdd0 ||
                   u == 0xfdd1) {
            continue; // images, frame marks and control characters are not text
        } else {
            appendUnicodeUnit(out, u);
        }
    }
}

void appendFontName(QByteArray& out, const QString& name)
{
    const QByteArray gbk = encodeGbkExactly(name);
    if (!gbk.isEmpty() || name.isEmpty()) {
        for (const char byte : gbk) {
            const auto b = uchar(byte);
            if (b >= 0x80 || b == '\\' || b == '{' || b == '}' || b == ';' || b < 0x20)
                appendHexByte(out, b);
            else
                out += char(b);
        }
        return;
    }
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}' || u == ';' || u < 0x20)
            appendHexByte(out, uchar(u < 0x80 ? u : '?'));
        else if (u < 0x7f)
            out += char(u);
        else
            appendUnicodeUnit(out, u);
    }
}

// First non-empty entry of fontFamilies, then the FontFamily property, then the document font's
// family.
QString familyOf(const QTextCharFormat& format, const QFont& base)
{
    const QStringList families = format.fontFamilies().toStringList();
    for (const QString& family : families)
        if (!family.isEmpty())
            return family;
    const QString family = format.stringProperty(QTextFormat::FontFamily);
    return family.isEmpty() ? base.family() : family;
}

int halfPointsOf(const QTextCharFormat& format, const QFont& base)
{
    // Pixels convert to points at 96 dots per inch: e.g. 16 px gives 12 pt, which is 24 half
    // points.
    qreal points = 0;
    if (format.hasProperty(QTextFormat::FontPointSize))
        points = format.fontPointSize();
    else if (format.hasProperty(QTextFormat::FontPixelSize))
        points = format.intProperty(QTextFormat::FontPixelSize) * 0.75;
    if (points <= 0)
        points = base.pointSizeF() > 0 ? base.pointSizeF() : base.pixelSize() * 0.75;
    if (points <= 0)
        points = 12;
    return qBound(kMinHalfPoints, qRound(points * 2), kMaxHalfPoints);
}

// An absent property or Qt::NoBrush gives an invalid colour, which callers treat as none.
QColor brushColor(const QTextCharFormat& format, QTextFormat::Property property)
{
    if (!format.hasProperty(property))
        return QColor();
    const QBrush brush = format.brushProperty(property);
    return brush.style() == Qt::NoBrush ? QColor() : brush.color();
}

// E.g. 48 pixels gives "\li720"; a value that rounds to 0 writes nothing.
QByteArray twipsWord(const char* word, qreal pixels)
{
    const int value = qBound(-31680, qRound(pixels * 15), 31680);
    return value ? QByteArray(word) + QByteArray::number(value) : QByteArray();
}

} // namespace

bool isRtf(const QByteArray& bytes)
{
    return bytes.mid(rtfStart(bytes), 5) == "{\\rtf";
}

bool isRtf(const QString& text)
{
    return text.mid(rtfStart(text), 5) == QLatin1String("{\\rtf");
}

bool readRtf(const QByteArray& rtf, QTextDocument* doc)
{
    return readInto(rtf, doc);
}

bool readRtf(const QString& rtf, QTextDocument* doc)
{
    return readInto(rtf, doc);
}

// Two passes: the first collects fonts and colours so the tables precede the text, the second
// writes the paragraphs.
QByteArray writeRtf(const QTextDocument& doc)
{
    const QFont base = doc.defaultFont();

    // Font 0 is the document's font; colour 0 is "automatic".
    QStringList fonts{base.family()};
    QList<QRgb> colors;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QString family = familyOf(format, base);
            if (!fonts.contains(family))
                fonts.append(family);
            for (const auto property :
                 {QTextFormat::ForegroundBrush, QTextFormat::BackgroundBrush}) {
                const QColor color = brushColor(format, property);
                // Colours are compared by QRgb, so colours that differ only in alpha share one
                // entry.
                if (color.isValid() && !colors.contains(color.rgb()))
                    colors.append(color.rgb());
            }
        }
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1{\\fonttbl";
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset" +
               (isChineseFontName(fonts.at(i)) ? "134 " : "0 ");
        appendFontName(out, fonts.at(i));
        out += ";}";
    }
    // The empty first entry is colour 0, automatic, so each colour's \cf index is its list
    // position plus one.
    out += "}\r\n{\\colortbl ;";
    for (const QRgb rgb : colors) {
        out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" +
               QByteArray::number(qGreen(rgb)) + "\\blue" + QByteArray::number(qBlue(rgb)) + ';';
    }
    out += "}\r\n";

    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat paragraph = block.blockFormat();
        // \pard resets the previous paragraph's properties; alignment is written only when not
        // left, the reader's default.
        out += "\\pard";
        const Qt::Alignment align = paragraph.alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignJustify)
            out += "\\qj";
        else if (align & Qt::AlignHCenter)
            out += "\\qc";
        else if (align & Qt::AlignRight)
            out += "\\qr";
        out += twipsWord("\\li", paragraph.leftMargin());
        out += twipsWord("\\ri", paragraph.rightMargin());
        out += twipsWord("\\fi", paragraph.textIndent());
        out += twipsWord("\\sb", qMax<qreal>(0, paragraph.topMargin()));
        out += twipsWord("\\sa", qMax<qreal>(0, paragraph.bottomMargin()));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Each fragment is a group of its own, so its formatting ends with it; the first pass
            // added every family, so indexOf finds it.
            out += "{\\f" + QByteArray::number(fonts.indexOf(familyOf(format, base)));
            out += "\\fs" + QByteArray::number(halfPointsOf(format, base));
            // Any weight from DemiBold up is written as bold.
            if (format.fontWeight() >= QFont::DemiBold)
                out += "\\b";
            if (format.fontItalic())
                out += "\\i";
            if (format.fontUnderline())
                out += "\\ul";
            if (format.fontStrikeOut())
                out += "\\strike";
            if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
                out += "\\super";
            else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
                out += "\\sub";
            const QColor color = brushColor(format, QTextFormat::ForegroundBrush);
            if (color.isValid())
                out += "\\cf" + QByteArray::number(colors.indexOf(color.rgb()) + 1);
            const QColor background = brushColor(format, QTextFormat::BackgroundBrush);
            if (background.isValid())
                out += "\\highlight" + QByteArray::number(colors.indexOf(background.rgb()) + 1);
            out += ' ';
            appendText(out, fragment.text());
            out += '}';
        }
        // Every block ends with \par, the last as well; the reader starts a new paragraph only on
        // later text, so no empty one appears.
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

QString writeRtfText(const QTextDocument& doc)
{
    // writeRtf emits ASCII bytes only, so Latin-1 keeps them unchanged.
    return QString::fromLatin1(writeRtf(doc));
}

QString rtfTextFromBytes(const QByteArray& bytes)
{
    // Non-RTF bytes become plain text; in RTF each byte from 0x80 up becomes a \'xx escape, so the
    // text keeps the bytes for the reader to decode by font.
    if (!isRtf(bytes))
        return decodePlainText(bytes);
    QByteArray ascii;
    ascii.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = uchar(byte);
        if (b < 0x80)
            ascii += char(b);
        else
            appendHexByte(ascii, b);
    }
    return QString::fromLatin1(ascii);
}

QByteArray rtfBytesFromText(const QString& text)
{
    // Plain text goes out as GBK when GBK holds all of it, otherwise as UTF-8 with a byte-order
    // mark.
    if (!isRtf(text)) {
        const QByteArray gbk = encodeGbkExactly(text);
        return !gbk.isEmpty() || text.isEmpty() ? gbk : "\xef\xbb\xbf" + text.toUtf8();
    }
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i).unicode() < 0x80) {
            out += char(text.at(i++).unicode());
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text.at(end).unicode() >= 0x80)
            ++end;
        const QString run = text.mid(i, end - i);
        const QByteArray gbk = encodeGbkExactly(run);
        if (!gbk.isEmpty()) {
            out += gbk;
        } else {
            for (qsizetype k = 0; k < run.size(); ++k) {
                const bool pair = run.at(k).isHighSurrogate() && k + 1 < run.size() &&
                                  run.at(k + 1).isLowSurrogate();
                const QString character = run.mid(k, pair ? 2 : 1);
                const QByteArray one = encodeGbkExactly(character);
                if (!one.isEmpty()) {
                    out += one;
                } else {
                    // In a group of its own, so that the fallback count holds
                    // whatever the text around it declared.
                    out += "{\\uc1";
                    for (const QChar unit : character)
                        appendUnicodeUnit(out, unit.unicode());
                    out += '}';
                }
                k += pair ? 1 : 0;
            }
        }
        i = end;
    }
    return out;
}

} // namespace rudu
