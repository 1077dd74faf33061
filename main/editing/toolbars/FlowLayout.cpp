/*
 * Implements a QLayout that owns its items in m_items and places them left to right, starting a
 * new line when the width runs out. arrange alone computes the positions: heightForWidth calls it
 * with apply false to measure only, and setGeometry calls it with apply true to move the items.
 * sizeHint reports every visible item on one row. minimumSize is only the largest item's minimum,
 * so a parent can shrink the layout until the items wrap.
 */
#include "editing/toolbars/FlowLayout.h"

#include <QWidget>

namespace rudu::window {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setSpacing(spacing);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items; deleting a widget item leaves its widget alive.
    qDeleteAll(m_items);
}

FlowLayout* FlowLayout::replaceLayoutOf(QWidget* widget)
{
    QList<QWidget*> widgets;
    QMargins margins;
    int spacing = 1;
    // A widget with no layout gives zero margins and spacing 1.
    if (QLayout* old = widget->layout()) {
        margins = old->contentsMargins();
        spacing = old->spacing();
        for (int i = 0; i < old->count(); ++i)
            if (QWidget* w = old->itemAt(i)->widget())
                widgets.append(w);
        // The old layout has to go first, because the new FlowLayout installs itself on `widget`
        // in its constructor, and a widget takes only one layout.
        delete old; // the widgets stay where they are
    }
    auto* flow = new FlowLayout(widget, spacing);
    flow->setContentsMargins(margins);
    for (QWidget* w : std::as_const(widgets))
        flow->addWidget(w);
    return flow;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // QList::value gives nullptr for an index out of range, which is what callers of itemAt expect
    // when they loop until null.
    return m_items.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    // This makes parent layouts ask heightForWidth, so the toolbar grows taller as its items wrap.
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // Spacing falls only between items: widths 20, 30 and 40 with spacing 1 give 92, plus the
        // margins.
        width += item->sizeHint().width() + (width ? spacing() : 0);
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    // Items of a line share its height and are centred in it.
    QList<QPair<QLayoutItem*, QPoint>> line;
    const auto placeLine = [&] {
        if (apply)
            for (const auto& [item, at] : line) {
                const QSize size = item->sizeHint();
                item->setGeometry(
                    QRect(QPoint(at.x(), at.y() + (lineHeight - size.height()) / 2), size));
            }
        line.clear();
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // x > area.x() keeps an item wider than the whole area alone on its own line. area.right()
        // + 1 is the exclusive right edge. In a 50-wide area with 30-wide items and spacing 1, the
        // second item would end at 61, so it moves to the next line.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            placeLine();
            x = area.x();
            y += lineHeight + spacing();
            lineHeight = 0;
        }
        line.append({item, QPoint(x, y)});
        x += size.width() + spacing();
        lineHeight = qMax(lineHeight, size.height());
    }
    placeLine();
    const QMargins m = contentsMargins();
    // The height counts from rect's top and includes both margins: margins of 2 and two 24-high
    // lines with spacing 1 give 2 + 25 + 24 + 2 = 53. With no items it is just the two margins.
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace rudu::window
