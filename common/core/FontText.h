#pragma once

#include "common/core/WinColor.h"

#include <QFont>
#include <QString>
#include <optional>

namespace rudu {

// A title font as the settings row stores it:
// name "\" size in points "\" colour value "\" style text, where the style text
// is "[" + the set styles among fsBold, fsItalic, fsUnderline, fsStrikeOut in
// that order, separated by "," + "]".
struct FontText
{
    QString name;
    int pointSize = 9;
    WinColor colour = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    QFont font() const;
    QColor color() const { return colorFromWin(colour); }
    QString toText() const;
    static FontText fromFont(const QFont& font, const QColor& color);
};

// Reads a font text; nothing when it is malformed (too few parts, a size or
// colour that is not a number). A missing or blank style part reads as no style;
// a style is set when its name occurs anywhere in the style part.
std::optional<FontText> parseFontText(const QString& text);

} // namespace rudu
