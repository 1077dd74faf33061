#pragma once

// Reading the text of stored files for showing them. Imported text and web
// files are kept in the database byte for byte, in whatever encoding they
// came; every viewer that shows their text (the browser for web files, the
// office preview for text files) decodes them here, in one way. No window
// code here.

#include <QByteArray>
#include <QString>

namespace rudu::textcodec {

struct DecodedText
{
    QString text;
    // "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE", "GB18030",
    // "windows-1252" or the declared encoding's name.
    QByteArray encoding;
    // False when no encoding read every byte: the text then holds U+FFFD
    // where bytes could not be read.
    bool exact = true;
};

// The text of `bytes`, in this order: a byte-order mark (UTF-8, UTF-16,
// UTF-32) decides; without one, bytes that are valid UTF-8 are UTF-8; then
// `declared` (the encoding the text names for itself, see declaredEncoding)
// when it reads the bytes; then GB18030, which holds GBK and GB2312. The
// locale's encoding is never used. ISO-8859-1 and ASCII declarations are
// read as windows-1252, as browsers do; gb2312 and gbk as GB18030. Bytes that
// no encoding reads are read as GB18030 with U+FFFD for what it cannot read.
DecodedText decodeText(const QByteArray& bytes, const QByteArray& declared = {});

// The encoding a web page or XML file names in its first 4 KB:
// <meta charset=...>, <meta ... content="...; charset=...">, or
// <?xml ... encoding="..."?>; empty when none.
QByteArray declaredEncoding(const QByteArray& bytes);

// A web page's text, read with the encoding it declares.
DecodedText decodePage(const QByteArray& bytes);

// True for bytes that hold text rather than binary data: a byte-order mark,
// or no NUL byte and hardly any control characters.
bool looksLikeText(const QByteArray& bytes);

// The copy of a stored file that a reading program gets (the browser, the
// office program's preview), by the file's extension: ".txt", ".text",
// ".csv" as text and ".htm", ".html" as web pages, written as UTF-8 with a
// byte-order mark, which such programs obey over any declaration; any other
// file unchanged.
QByteArray readableCopy(const QByteArray& stored, const QString& extension);

} // namespace rudu::textcodec
