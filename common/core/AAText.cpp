/*
 * Turns lines of the tag markup into HTML paragraphs. Leading tags are stripped from each line and
 * update a running Style that carries over to later lines; styled wraps each remaining line in a
 * paragraph with that style's size, weight and alignment.
 */
#include "common/core/AAText.h"

#include <QRegularExpression>

namespace rudu {

namespace {
struct Style
{
    int title = 0; // 0 plain, 1..3 title styles
    QString align = QStringLiteral("left");
};

QString styled(const QString& text, const Style& style)
{
    // Indexed by Style::title, which stays in 0..3 because the pattern admits only Title1 to
    // Title3.
    static const char* const sizes[] = {"10pt", "14pt", "12pt", "11pt"};
    QString css = QStringLiteral("margin:0; font-size:%1;").arg(QLatin1String(sizes[style.title]));
    if (style.title == 1 || style.title == 2)
        css += QStringLiteral(" font-weight:bold;");
    if (style.title == 3)
        css += QStringLiteral(" font-style:italic;");
    // An empty line still takes a paragraph's height through a non-breaking space; other text is
    // escaped so it shows as typed.
    const QString body = text.isEmpty() ? QStringLiteral("&nbsp;") : text.toHtmlEscaped();
    return QStringLiteral("<p align=\"%1\" style=\"%2\">%3</p>").arg(style.align, css, body);
}
} // namespace

QString renderAATextMarkup(const QStringList& lines)
{
    static const QRegularExpression tag(QStringLiteral("^\\s*<(Title[123]|Text|Left|Center|Right)>"),
                                        QRegularExpression::CaseInsensitiveOption);
    Style style;
    QString html;
    for (QString line : lines) {
        bool hadTag = false;
        // Several tags may lead a line: "<Title2><Center>Hi" sets title 2 and centre alignment,
        // then renders Hi.
        for (;;) {
            const QRegularExpressionMatch m = tag.match(line);
            if (!m.hasMatch())
                break;
            hadTag = true;
            const QString name = m.captured(1).toLower();
            if (name.startsWith(QStringLiteral("title")))
                style.title = name.right(1).toInt();
            else if (name == QStringLiteral("text"))
                style.title = 0;
            else
                style.align = name;
            line = line.mid(m.capturedEnd());
        }
        // A line that held only tags, or tags and spaces, adds no paragraph.
        if (hadTag && line.trimmed().isEmpty())
            continue;
        html += styled(line, style);
    }
    return html;
}

} // namespace rudu
