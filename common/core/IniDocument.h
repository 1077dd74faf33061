#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace rudu {

// A text in the form of a Windows INI file, kept line for line: comments,
// blank lines, unknown keys, the order of sections and keys, the spelling of
// names and each line's ending all stay as they were. Changes touch only the
// line of the key they change, so a document that was not changed is written
// back byte for byte.
//
// Reading follows the Windows profile functions: section names and keys are
// compared without regard to case; when a section or a key appears twice the
// first one counts; a line whose first non-blank character is ";" is a
// comment; the value is the text after the first "=" with the blanks around
// it removed and one pair of enclosing double quotes taken off. Nothing in a
// value is unescaped.
//
// The text is UTF-8 (what the program has always written); a leading
// byte-order mark is kept. New lines take the ending the text already uses,
// "\n" in an empty one.
class IniDocument
{
public:
    IniDocument() = default;
    static IniDocument fromText(const QString& text);
    static IniDocument fromBytes(const QByteArray& bytes);
    // Reads a file. A missing file gives an empty document; a file that
    // exists but cannot be read gives false with the reason in *error.
    static bool load(const QString& path, IniDocument* document, QString* error = nullptr);

    QString toText() const;
    QByteArray toBytes() const;
    // Writes the whole document through a temporary file that replaces the
    // old one only when complete (the old file stays if anything fails).
    bool save(const QString& path, QString* error = nullptr) const;

    bool hasSection(const QString& section) const;
    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key,
                  const QString& defaultValue = QString()) const;
    // The keys of a section in their order and spelling (a repeated key once).
    QStringList keys(const QString& section) const;
    // The lines of a section that are neither blank nor comments, trimmed.
    QStringList sectionLines(const QString& section) const;

    // Changes the key's line in place, or adds "key=value" after the last
    // line of the section, or adds the section at the end of the document.
    // Returns false, changing nothing, for a name that cannot be written as
    // one line (empty, a line break, a key with "=" or starting with "[" or
    // ";", a section name with "]"). Line breaks in the value become blanks.
    bool setValue(const QString& section, const QString& key, const QString& value);
    // Puts these keys first in the section, in this order, with these values;
    // the section's other lines stay after them in their order.
    bool setSectionHead(const QString& section, const QList<QPair<QString, QString>>& values);
    // Removes every line of the key in the section. Returns whether one was there.
    bool remove(const QString& section, const QString& key);

private:
    struct Range
    {
        int header = -1; // index of the "[name]" line
        int end = -1;    // one past the section's last line
    };
    Range findSection(const QString& section) const;
    int findKey(const Range& range, const QString& key) const;
    QString eol() const;
    void terminateLast();

    QStringList m_lines; // each line with its own ending ("" for an unterminated last line)
    bool m_bom = false;
};

} // namespace rudu
