#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Rich text of the "TextN" documents. Their body (column NEIRONG) is RTF as a
// Windows rich edit control writes it: \ansicpg936 with font charsets, GBK
// bytes as \'hh escapes (or raw in older data), \uN with \ucN fallbacks, a
// colour table, paragraph and character properties. The rich edit of the
// main window works on a QTextDocument; these routines carry the text between
// the two.
namespace rudu {

// Replaces the content of `doc` with the RTF `rtf`. What the reader does not
// know (pictures, objects, style sheets, document information, unknown
// destinations and control words) is skipped without losing the text around
// it; malformed input (unbalanced braces, cut-off input, unknown or garbled
// control words, out-of-range numbers) is read as far as it goes. Input that
// does not begin with "{\rtf" is shown as plain text: UTF-8 when it is valid
// UTF-8, GBK otherwise. Returns true when the input was RTF. The document is
// left unmodified (QTextDocument::isModified() is false).
bool readRtf(const QByteArray& rtf, QTextDocument* doc);
// The same for the stored text of the column: characters beyond ASCII in it
// are taken as the characters they are (older data held raw GBK bytes, which
// became characters when they were stored); everything else as above.
bool readRtf(const QString& rtf, QTextDocument* doc);

// The document as RTF 1.x in 7-bit ASCII: paragraphs with their alignment
// (and indents and spacing), characters with font name (font table; Chinese
// font names with \fcharset134 in GBK escapes), size, bold, italic, underline,
// strike-out, super-/subscript, text and background colour (colour table).
// Text outside ASCII is written as \uN with the fallback "?" (\uc1); tab, line
// break, no-break space, soft and no-break hyphen as their control words.
// Every paragraph ends with \par, as the rich edit writes it.
QByteArray writeRtf(const QTextDocument& doc);
// writeRtf() as the text stored in the column.
QString writeRtfText(const QTextDocument& doc);

// True when the text begins with "{\rtf" (after white space and a byte-order
// mark).
bool isRtf(const QByteArray& bytes);
bool isRtf(const QString& text);

// Bytes of a file (or of older data) as the text stored in the column. RTF
// stays RTF: its bytes beyond ASCII become \'hh escapes, which mean the same
// to an RTF reader, so the stored text is plain ASCII. Other content is
// decoded as text (UTF-8 when valid, else GBK).
QString rtfTextFromBytes(const QByteArray& bytes);
// The stored text as the bytes of an ".rtf" file in the ANSI code page (GBK):
// RTF keeps its characters beyond ASCII as GBK bytes, and a character GBK
// lacks is written as a \uN escape. Other text is written in GBK, or in UTF-8
// with a byte-order mark when GBK cannot hold all of it.
QByteArray rtfBytesFromText(const QString& text);

} // namespace rudu
