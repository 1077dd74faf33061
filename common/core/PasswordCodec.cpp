/*
 * Turns the login password and other stored secrets into their stored text and back, and checks an
 * entry against it. Storing runs EncryptText, which AES-encrypts the code-page bytes behind a
 * length prefix and writes them as hex, then DigitEncode, which spreads each hex character over a
 * 19-character random block. Reading runs DigitDecode, then DecryptText, then trims away the zero
 * fill. ReadStoredPassword and JudgePassword wrap reading for the PASSWORD column and turn a
 * thrown Error into an unreadable result; protectSecret and unprotectSecret make the same round
 * trip with the installation's key.
 */
#include "common/core/PasswordCodec.h"

#include "common/core/RuduError.h"
#include "common/core/SystemIni.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <openssl/evp.h>

#include <limits>
#include <memory>

namespace rudu {

namespace {

constexpr int kBlockSize = 16;
// Sixteen hexadecimal digits, then one digit each for the lengths of the two random numbers and
// for the offset n.
constexpr int kDigitBlock = 19; // characters per character of DigitEncode
constexpr int kLengthBytes = 4;

// The code page of the stored texts: GBK when the text codecs offer it (they
// do wherever Qt was built with ICU), UTF-8 otherwise. Both agree on ASCII.
const char* codePageName()
{
    // Decided once and cached, so every conversion in the process uses the same code page.
    static const char* const name = QStringEncoder("GBK").isValid() ? "GBK" : "UTF-8";
    return name;
}

QByteArray toCodePage(const QString& text)
{
    QStringEncoder encoder(codePageName());
    return encoder.encode(text);
}

QString fromCodePage(const QByteArray& bytes)
{
    QStringDecoder decoder(codePageName());
    return decoder.decode(bytes);
}

} // namespace

bool IsStorableText(const QString& text)
{
    // Encoding and decoding back must both succeed and reproduce the text; a character the code
    // page lacks either fails the encoder or returns changed.
    QStringEncoder encoder(codePageName(), QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return false;
    return fromCodePage(bytes) == text;
}

namespace {

QByteArray cipherKey(const QString& key)
{
    // Key bytes beyond 16 are dropped and a shorter key is filled with zero bytes to exactly one
    // AES-128 key.
    QByteArray bytes = toCodePage(key).left(kBlockSize);
    bytes.append(kBlockSize - bytes.size(), '\0');
    return bytes;
}

// AES-128 in ECB mode without padding; `data` is whole blocks.
QByteArray aes128Ecb(const QByteArray& data, const QByteArray& key, bool encrypt)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    // One spare block leaves room for whatever the final call may write; the result is cut to what
    // the cipher actually wrote.
    QByteArray out(data.size() + kBlockSize, '\0');
    int written = 0;
    int tail = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    // With padding off, data that is not whole blocks makes the final call fail; any failing step
    // throws Error.
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                          reinterpret_cast<const unsigned char*>(key.constData()), nullptr,
                          encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), dst, &written, in, int(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), dst + written, &tail) != 1) {
        throw Error(QStringLiteral("密码数据加密或解密失败"));
    }
    out.resize(written + tail);
    return out;
}

QString md5Hex(const QString& text)
{
    // Both sides of a comparison go through the same code-page bytes and upper-case hex, so equal
    // texts give equal strings.
    return QString::fromLatin1(
        QCryptographicHash::hash(toCodePage(text), QCryptographicHash::Md5).toHex().toUpper());
}

bool isDecimalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QString EncryptText(const QString& text, const QString& key)
{
    const QByteArray plain = toCodePage(text);
    QByteArray out(kLengthBytes, '\0');
    // The prefix counts code-page bytes, not characters: a 5-byte text gives "05000000", then one
    // 16-byte block, 40 hex characters in all.
    qToLittleEndian<quint32>(quint32(plain.size()), out.data());
    if (!plain.isEmpty()) {
        QByteArray blocks = plain;
        // Rounds up to whole blocks: 17 bytes give 32, the last 15 of them zeros.
        const int padded = int((plain.size() + kBlockSize - 1) / kBlockSize * kBlockSize);
        blocks.append(padded - plain.size(), '\0');
        out += aes128Ecb(blocks, cipherKey(key), true);
    }
    return QString::fromLatin1(out.toHex().toUpper());
}

QString DecryptText(const QString& text, const QString& key)
{
    // Each byte takes two hex characters, so an odd length cannot be decoded.
    if (text.size() % 2 != 0)
        throw Error(QStringLiteral("密码数据的长度不正确"));
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (int i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(text.at(i));
        const int low = HexDigitValue(text.at(i + 1));
        // HexDigitValue() gives 17 for a non-hex character, which the > 15 test catches.
        if (high > 15 || low > 15)
            throw Error(QStringLiteral("密码数据含有非十六进制字符"));
        bytes.append(char(high * 16 + low));
    }
    if (bytes.size() < kLengthBytes)
        throw Error(QStringLiteral("密码数据的长度不正确"));
    // The four length bytes are skipped, not used to cut the result, so the last block's zero fill
    // stays in the output.
    const QByteArray cipher = bytes.mid(kLengthBytes);
    if (cipher.size() % kBlockSize != 0)
        throw Error(QStringLiteral("密码数据的长度不正确"));
    // Nothing after the prefix means an empty text was encrypted.
    if (cipher.isEmpty())
        return QString();
    return fromCodePage(aes128Ecb(cipher, cipherKey(key), false));
}

QString DigitEncode(const QString& text)
{
    QRandomGenerator* random = QRandomGenerator::global();
    QString result;
    result.reserve(text.size() * kDigitBlock);
    for (const QChar c : text) {
        // Random a in 1..2100, offset n in 1..8 and b in 1..999 make two encodings of the same
        // text differ.
        const int a = 1 + int(random->bounded(2100));
        const int n = 1 + int(random->bounded(8));
        const int b = 1 + int(random->bounded(999));
        const int v = c.unicode() + n;
        // Example: 'A' (65) with a=12, n=3, b=456 gives v=68 and the decimal 1245668, written as
        // 00000000001301E4 followed by 2, 3 and 3. For hex characters v is at most 110, so the
        // decimal has at most 10 digits and stays below 2147483647.
        const QString digits = QString::number(a) + QString::number(b) + QString::number(v);
        bool ok = false;
        const qlonglong x = digits.toLongLong(&ok);
        // A large enough character code pushes the decimal over the 32-bit limit, and the whole
        // result is then empty.
        if (!ok || x > std::numeric_limits<qint32>::max())
            return QString();
        result += QString::number(x, 16).toUpper().rightJustified(16, QLatin1Char('0'));
        result += QString::number(QString::number(a).size());
        result += QString::number(QString::number(b).size());
        result += QString::number(n);
    }
    return result;
}

QString DigitDecode(const QString& text)
{
    // The block count is rounded, so up to 9 stray characters after the last whole block are
    // ignored, while 10 or more form a short block and give an empty result.
    const int blocks = qRound(double(text.size()) / kDigitBlock);
    QString result;
    result.reserve(blocks);
    for (int i = 0; i < blocks; ++i) {
        const QString block = text.mid(i * kDigitBlock, kDigitBlock);
        if (block.size() != kDigitBlock)
            return QString();
        const QChar la = block.at(16);
        const QChar lb = block.at(17);
        const QChar n = block.at(18);
        if (!isDecimalDigit(la) || !isDecimalDigit(lb) || !isDecimalDigit(n))
            return QString();
        const QString hex = block.left(16);
        for (const QChar c : hex)
            if (HexDigitValue(c) > 15)
                return QString();
        // Back to decimal, then the first la+lb digits, those of a and b, are skipped: 1245668
        // with 2 and 3 leaves 68, and 68 minus n=3 gives 65.
        const QString decimal = QString::number(HexTextToInt(hex));
        const int skip = la.digitValue() + lb.digitValue();
        if (decimal.size() <= skip)
            return QString();
        bool ok = false;
        const int v = decimal.mid(skip).toInt(&ok);
        const int code = v - n.digitValue();
        // A code outside one UTF-16 unit makes the whole text unreadable.
        if (!ok || code < 0 || code > 0xFFFF)
            return QString();
        result += QChar(char16_t(code));
    }
    return result;
}

int HexTextToInt(const QString& text)
{
    qint64 value = 0;
    for (int k = 0; k < text.size(); ++k) {
        // Digits are read from the right, k being the power of 16. Zeros are skipped, so leading
        // zeros beyond eight digits are allowed, but a non-zero digit at k >= 8 or a sum over the
        // 32-bit maximum gives 0.
        const int digit = HexDigitValue(text.at(text.size() - 1 - k));
        if (digit == 0)
            continue;
        if (k >= 8)
            return 0;
        value += qint64(digit) << (4 * k);
        if (value > std::numeric_limits<qint32>::max())
            return 0;
    }
    return int(value);
}

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return 17;
}

QString TrimControl(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Blanks, line breaks, tabs and the zero fill of the last block all go alike.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

bool PasswordMatches(const QString& entry, const QString& stored)
{
    // Only the entry is trimmed here; stored arrives already trimmed from ReadStoredPassword.
    return md5Hex(TrimControl(entry)) == md5Hex(stored);
}

std::optional<QString> ReadStoredPassword(const QVariant& passwordColumn, const QString& key)
{
    // NULL and blank columns count as no password, which an empty entry matches.
    if (passwordColumn.isNull())
        return QString();
    const QString value = passwordColumn.toString();
    if (TrimControl(value).isEmpty())
        return QString();
    const QString cipherText = DigitDecode(value);
    // An empty decode means the value was not valid blocks, so it is reported unreadable rather
    // than read as an empty password.
    if (cipherText.isEmpty())
        return std::nullopt;
    try {
        // TrimControl removes the zero fill that DecryptText leaves.
        return TrimControl(DecryptText(cipherText, key));
    } catch (const Error&) {
        return std::nullopt;
    }
}

PasswordVerdict JudgePassword(const QString& entry, const QVariant& passwordColumn,
                              const QString& key)
{
    const std::optional<QString> stored = ReadStoredPassword(passwordColumn, key);
    if (!stored)
        return PasswordVerdict::Unreadable;
    return PasswordMatches(entry, *stored) ? PasswordVerdict::Accepted : PasswordVerdict::Wrong;
}

QString protectSecret(const QString& plain)
{
    if (plain.isEmpty())
        return QString();
    // An empty secret is stored as empty, not encrypted, so an unset field stays empty.
    return DigitEncode(EncryptText(plain, secrets::loginPasswordKey()));
}

QString unprotectSecret(const QString& stored)
{
    if (stored.isEmpty())
        return QString();
    try {
        const QString cipher = DigitDecode(stored);
        if (cipher.isEmpty())
            return QString();
        QString plain = DecryptText(cipher, secrets::loginPasswordKey());
        // Only the zero fill is cut, so blanks at the ends of the secret survive, unlike the
        // TrimControl used for the login password.
        while (plain.endsWith(QChar(0)))
            plain.chop(1);
        return plain;
    } catch (const Error&) {
        return QString();
    }
}

} // namespace rudu
