/*
 * Provides a label and a tool button that draw their text cut with "…" when it does not fit and
 * show the whole text as a tool tip. Their size hints cap the preferred width at
 * kElidedPreferredWidth and lower the minimum, so layouts can squeeze them. shownText works out
 * what fits at the current width on each call. elided() compares that with text() to decide
 * whether to paint by hand and whether a hover shows the whole text.
 */
#include "common/widgets/ElidedText.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

namespace rudu {

namespace {
// Shows the whole text as the tool tip while it is cut, else the widget's own tip.
bool showWholeText(QWidget* widget, QEvent* event, bool elided, const QString& text)
{
    // A tool tip the widget already has wins, and an uncut text gets normal tool tip handling.
    if (event->type() != QEvent::ToolTip || !elided || !widget->toolTip().isEmpty())
        return false;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, widget);
    return true;
}
} // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : ElidedLabel(QString(), parent) {}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // The text is measured and drawn as one line, so wrapping stays off.
    setWordWrap(false);
}

QSize ElidedLabel::sizeHint() const
{
    QSize s = QLabel::sizeHint();
    s.setWidth(std::min(s.width(), kElidedPreferredWidth));
    return s;
}

QSize ElidedLabel::minimumSizeHint() const
{
    QSize s = QLabel::minimumSizeHint();
    // The minimum leaves room for just "…" plus margins, frame and indent. The indent is clamped
    // at 0 because a negative value is not a width.
    s.setWidth(std::min(s.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2 * margin() +
                                       2 * frameWidth() + std::max(indent(), 0)));
    return s;
}

QString ElidedLabel::shownText() const
{
    const int room = contentsRect().width() - 2 * margin() - std::max(indent(), 0);
    const QString whole = text();
    QString line = whole;
    // Line breaks become spaces, so a text with several lines is measured and cut as one. A text
    // that fits is returned unchanged, line breaks included.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (fontMetrics().horizontalAdvance(line) <= room)
        return whole;
    // The room is clamped at 0 so elidedText never gets a negative width.
    return fontMetrics().elidedText(line, Qt::ElideRight, std::max(room, 0));
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    // Only the frame is drawn by the base; QLabel::paintEvent would paint the whole text.
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect r = contentsRect().adjusted(margin() + std::max(indent(), 0), margin(), -margin(), -margin());
    style()->drawItemText(&p, r, int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextSingleLine,
                          palette(), isEnabled(), shown, foregroundRole());
}

bool ElidedLabel::event(QEvent* event)
{
    if (showWholeText(this, event, elided(), text()))
        return true;
    return QLabel::event(event);
}

ElidedToolButton::ElidedToolButton(QWidget* parent) : QToolButton(parent) {}

QSize ElidedToolButton::sizeHint() const
{
    QSize s = QToolButton::sizeHint();
    s.setWidth(std::min(s.width(), kElidedPreferredWidth));
    return s;
}

QSize ElidedToolButton::minimumSizeHint() const
{
    QSize s = QToolButton::minimumSizeHint();
    // The button may shrink to its icon plus 24 pixels.
    s.setWidth(std::min(s.width(), iconSize().width() + 24));
    return s;
}

int ElidedToolButton::textRoom() const
{
    // What the text has at the full size hint, less what the button is narrower.
    const int whole = QToolButton::sizeHint().width();
    // For example, a 120-pixel text, a 200-pixel size hint and a 150-pixel button give 120 - 50 =
    // 70 pixels for the text.
    return fontMetrics().horizontalAdvance(text()) - std::max(0, whole - width());
}

QString ElidedToolButton::shownText() const
{
    if (QToolButton::sizeHint().width() <= width())
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(textRoom(), 0));
}

void ElidedToolButton::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QToolButton::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Only the text in the style option changes, so the icon, state and frame are drawn as the
    // style would draw them.
    option.text = shown;
    p.drawComplexControl(QStyle::CC_ToolButton, option);
}

bool ElidedToolButton::event(QEvent* event)
{
    if (showWholeText(this, event, elided(), text()))
        return true;
    return QToolButton::event(event);
}

} // namespace rudu
