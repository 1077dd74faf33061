#pragma once

#include <QString>
#include <QStringList>

namespace rudu {

// Renders the decorated-text markup of descriptions and headers as rich text.
// A line made only of tags sets the style of the lines after it: "<Title1>",
// "<Title2>", "<Title3>" (title styles, largest first) or "<Text>" (plain), and
// "<Left>", "<Center>", "<Right>" (alignment). Tags at the start of a line with
// text apply from that line on. Everything else is text, shown as it is.
QString renderAATextMarkup(const QStringList& lines);

} // namespace rudu
