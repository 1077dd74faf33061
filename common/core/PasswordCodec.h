#pragma once

#include <optional>
#include <QChar>
#include <QString>
#include <QVariant>

// The stored form of the login password.
//
// The settings row keeps PASSWORD = DigitEncode(EncryptText(password, key)),
// where the key is rudu::secrets::loginPasswordKey(). Texts become bytes in the
// program's Chinese code page (GBK), the same bytes the older Windows program
// wrote, so stored passwords of old collections still open.
namespace rudu {

// AES-128 (ECB) of the text's bytes. Key: the key text's first 16 bytes,
// zero-filled. Output: the byte length as a 4-byte little-endian number, then
// the text's bytes block by block with the last block zero-filled, every byte
// written as two upper-case hexadecimal digits. An empty text gives "00000000".
QString EncryptText(const QString& text, const QString& key);

// True when the code page of the stored texts holds every character of the
// text, so that EncryptText and DecryptText give it back unchanged. A password
// with any other character (Hangul, most accented letters, emoji) would come
// back with "?" in their place and never match again.
bool IsStorableText(const QString& text);

// The reverse of EncryptText. The result keeps the zero bytes that filled the
// last block (TrimControl removes them). Throws rudu::Error when a character
// is not hexadecimal, when the text is shorter than the length prefix or when
// the cipher bytes are not whole 16-byte blocks.
QString DecryptText(const QString& text, const QString& key);

// Each character becomes a block of 19 characters holding its code mixed with
// random numbers, so that two encodings of the same text differ. Empty when a
// character cannot be encoded (the encoded texts are hexadecimal, which always
// can).
QString DigitEncode(const QString& text);

// The reverse of DigitEncode. Empty when the text is not a sequence of valid
// blocks.
QString DigitDecode(const QString& text);

// Value of a hexadecimal text (HexDigitValue of each character times its
// power of 16); 0 when the value does not fit a 32-bit integer.
int HexTextToInt(const QString& text);

// "0"-"9" give 0-9, "A"-"F" and "a"-"f" give 10-15, any other character 17.
int HexDigitValue(QChar c);

// Removes the characters with codes 0 to 32 from both ends.
QString TrimControl(const QString& text);

// True when the trimmed entry and the stored password have the same MD5 digest.
// `stored` is the result of ReadStoredPassword (already trimmed); an empty
// stored password accepts an empty or all-blank entry.
bool PasswordMatches(const QString& entry, const QString& stored);

// The stored password from the PASSWORD column of the settings row: empty for
// NULL or blank; otherwise DecryptText(DigitDecode(value), key), trimmed.
// std::nullopt when the value cannot be decoded or decrypted; such a stored
// password matches no entry, so callers treat it as a wrong password.
std::optional<QString> ReadStoredPassword(const QVariant& passwordColumn, const QString& key);

// An entry checked against the PASSWORD column of the settings row.
enum class PasswordVerdict
{
    Accepted,
    Wrong,
    Unreadable
};
PasswordVerdict JudgePassword(const QString& entry, const QVariant& passwordColumn,
                              const QString& key);

// The protected form of a stored secret of the installation (the proxy
// password, the collection server's password): keyed by the installation's
// secret key of section "AnQuanSheZhi", and back. unprotectSecret() gives an
// empty text for a value it cannot read.
QString protectSecret(const QString& plain);
QString unprotectSecret(const QString& stored);

} // namespace rudu
