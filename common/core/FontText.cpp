/*
 * Converts the title font setting between its stored text, a FontText value and a QFont.
 */
#include "common/core/FontText.h"

#include <QStringList>

namespace rudu {

QFont FontText::font() const
{
    QFont f(name);
    // A size of zero or less falls back to 9 points.
    f.setPointSize(pointSize > 0 ? pointSize : 9);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeOut);
    return f;
}

QString FontText::toText() const
{
    QStringList styles;
    if (bold)
        styles << QStringLiteral("fsBold");
    if (italic)
        styles << QStringLiteral("fsItalic");
    if (underline)
        styles << QStringLiteral("fsUnderline");
    if (strikeOut)
        styles << QStringLiteral("fsStrikeOut");
    // A font named Song at 12 points, colour 255, bold and italic becomes
    // Song\12\255\[fsBold,fsItalic]; with no styles the last part is [].
    return name + QLatin1Char('\\') + QString::number(pointSize) + QLatin1Char('\\') + QString::number(colour) +
           QLatin1Char('\\') + QLatin1Char('[') + styles.join(QLatin1Char(',')) + QLatin1Char(']');
}

FontText FontText::fromFont(const QFont& font, const QColor& color)
{
    FontText t;
    t.name = font.family();
    // When pointSize reports no positive whole size, the rounded fractional size is used.
    t.pointSize = font.pointSize() > 0 ? font.pointSize() : qRound(font.pointSizeF());
    t.colour = winFromColor(color);
    t.bold = font.bold();
    t.italic = font.italic();
    t.underline = font.underline();
    t.strikeOut = font.strikeOut();
    return t;
}

std::optional<FontText> parseFontText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('\\'));
    // Fewer than three backslash-separated parts or a blank name rejects the text; the name itself
    // is kept untrimmed.
    if (parts.size() < 3 || parts.at(0).trimmed().isEmpty())
        return std::nullopt;
    bool sizeOk = false, colourOk = false;
    FontText t;
    t.name = parts.at(0);
    t.pointSize = parts.at(1).trimmed().toInt(&sizeOk);
    t.colour = parts.at(2).trimmed().toLongLong(&colourOk);
    // A size of zero or less is rejected too.
    if (!sizeOk || !colourOk || t.pointSize <= 0)
        return std::nullopt;
    const QString styles = parts.value(3);
    // Styles are found by substring, so their order, the brackets and the separators do not
    // matter.
    t.bold = styles.contains(QStringLiteral("fsBold"));
    t.italic = styles.contains(QStringLiteral("fsItalic"));
    t.underline = styles.contains(QStringLiteral("fsUnderline"));
    t.strikeOut = styles.contains(QStringLiteral("fsStrikeOut"));
    return t;
}

} // namespace rudu
