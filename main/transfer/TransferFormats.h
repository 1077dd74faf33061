#pragma once

// File forms of the import of external files and of the export: how a file's
// extension decides the document kind, whether a file's content is what its
// extension says, text in the encoding it is in, self-contained pages, safe
// file names and Internet shortcuts. No database and no window code here.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>

namespace rudu::transfer {

// The kind an imported file becomes, by its lower-case extension (with dot):
// ".doc", ".docx", ".rtf", ".txt", ".wps" "DOC"; ".xls", ".xlsx" "XLS";
// ".htm", ".html", ".mht", ".mhtml" "WEBDR"; otherwise empty.
QString kindForExtension(const QString& extension);
// The lower-case extension with its dot of the last part of a path ("" when none).
QString lowerExtension(const QString& path);
// The last part of a path ("/" or "\" separated).
QString fileNameOf(const QString& path);
// The file name without its extension.
QString baseNameOf(const QString& path);

// Text decoded in the encoding it is in: a byte-order mark (UTF-8, UTF-16,
// UTF-32) decides; without one, valid UTF-8 is UTF-8, then the declared
// encoding (a page's charset) when it decodes cleanly, then GB18030 (which
// holds GBK and GB2312). Never the locale. Throws rudu::Error for content
// that is no text in any of them (NUL bytes without a UTF-16 mark, bytes that
// none decodes).
struct DecodedText
{
    QString text;
    QByteArray encoding; // "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE", "GB18030" or
                         // the declared one
};
DecodedText decodeText(const QByteArray& bytes, const QByteArray& declaredEncoding = {});

// The charset a page declares in its first 4 KB (<meta charset=...> or
// content="...; charset=..."), empty when none.
QByteArray declaredCharset(const QByteArray& page);

// The bytes stored for an imported file: checked against its extension and
// made readable everywhere. Office files and MHTML stay as they are; text
// files become UTF-8 with a byte-order mark (every office program and editor
// detects it, whatever the locale); pages become UTF-8 with a byte-order mark
// and their local pictures (img src, background, CSS url() naming files
// beside or below the page) carried inside as data: addresses, so the stored
// page shows its pictures wherever it is written out. `sourcePath` is the
// file's path (for the pictures). Throws rudu::Error with the reason when the
// content is not what the extension says (an empty file, a picture named
// ".doc", a binary named ".txt").
QByteArray storedBytesForImport(const QByteArray& content, const QString& extension,
                                const QString& sourcePath);

// Pictures of a page carried inside it: every reference in src, background
// and CSS url() that `resolve` maps to a readable picture file is replaced by
// a data: address. `resolve` gets the reference as written and returns a local
// path, or empty text to leave it.
QString inlinePictures(const QString& page, const std::function<QString(const QString&)>& resolve);

// The page an "HtmlN" document is exported as (before encoding): the head
// declaring gb2312, the body with the background picture and colour as
// quoted attributes (the colour as #rrggbb), the body's lines ended by CR LF.
QString exportPageText(const QString& html, const QString& backgroundPicture,
                       const QVariant& backgroundColour);

// Bytes of an Internet shortcut for the address, keeping other entries of
// an existing file: section [InternetShortcut], key URL, CR LF lines, ASCII
// (characters beyond ASCII percent-encoded; control characters dropped; one
// trailing "/" removed; an address without scheme gets "http://").
QByteArray internetShortcut(const QString& address, const QByteArray& existing = {});
// The address as it is written after "URL=".
QString shortcutAddress(const QString& address);

// A file name made from a document title, safe on this and other systems:
// trimmed; without / \ : * ? " < > |, NUL and control characters; trailing
// dots and blanks dropped (other systems drop them silently); a name of only
// dots, an empty name or a reserved device name (CON, NUL, COM1 ...) gets
// `fallback` (or "_" appended); cut so that name + extension + room for a
// number fit 255 bytes of UTF-8 and 255 UTF-16 units.
QString safeFileName(const QString& title, const QString& extension,
                     const QString& fallback = QStringLiteral("未命名"));

// Names already used in one export, compared without regard to case (they
// must stay apart also on systems that ignore case): "a.htm", "a(2).htm", ...
class UniqueNames
{
public:
    // The name (base + extension) or, when taken, base + "(n)" + extension.
    QString claim(const QString& base, const QString& extension);

private:
    QSet<QString> m_used;
};

} // namespace rudu::transfer
