#pragma once

// File forms of the import of external files and of the export: how a file's
// extension decides the document kind, whether a file's content is what its
// extension says, pages with their pictures inside, safe file names and
// Internet shortcuts. No database and no window code here.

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

// Checks that an imported file's content is what its extension says, and
// throws rudu::Error with the reason when it is not (an empty file, a picture
// named ".doc", a binary named ".txt"). The file is stored as it is, byte for
// byte: text and web files keep their encoding, which the viewers read when
// they show them (common/TextCodec.h).
void checkImportContent(const QByteArray& content, const QString& extension);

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
