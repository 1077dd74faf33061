/*
 * Fills a combo box with a custom entry at index 0, followed by the named colours of kColours.
 * Each item holds its WinColor as item data and a 16 x 12 swatch icon. m_lastIndex remembers the
 * last settled selection, so a cancelled colour dialog can put it back. Code selects a colour
 * through setSelectedColour, which falls back to rewriting the custom entry. A user's choice goes
 * through onActivated, the only place that emits colourChosen.
 */
#include "editing/toolbars/ColorBox.h"

#include "common/widgets/ColorDialogs.h"

#include <QPainter>
#include <QPixmap>

namespace rudu::window {

namespace {
struct NamedColour
{
    const char* name;
    WinColor value;
};

// The standard colours, then the extended ones.
constexpr NamedColour kColours[] = {
    {"黑色", 0x000000},   {"褐红色", 0x000080}, {"绿色", 0x008000},   {"橄榄色", 0x008080},
    {"深蓝色", 0x800000}, {"紫色", 0x800080},   {"青色", 0x808000},   {"灰色", 0x808080},
    {"银色", 0xC0C0C0},   {"红色", 0x0000FF},   {"亮绿色", 0x00FF00}, {"黄色", 0x00FFFF},
    {"蓝色", 0xFF0000},   {"紫红色", 0xFF00FF}, {"浅蓝色", 0xFFFF00}, {"白色", 0xFFFFFF},
    {"美元绿", 0xC0DCC0}, {"天蓝色", 0xF0CAA6}, {"乳白色", 0xF0FBFF}, {"中灰色", 0xA4A0A0},
};

QIcon swatch(WinColor colour)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(colorFromWin(colour));
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkGray);
    // The outline is inset by one pixel on the right and bottom so it fits inside the pixmap, and
    // it keeps a white swatch visible.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}
} // namespace

ColorBox::ColorBox(QWidget* parent) : QComboBox(parent)
{
    addItem(swatch(kWinBlack), QStringLiteral("自定义"), QVariant::fromValue(kWinBlack));
    for (const NamedColour& c : kColours)
        addItem(swatch(c.value), QString::fromUtf8(c.name), QVariant::fromValue(c.value));
    // Index 1 is black, the first named colour; the custom entry also starts as black.
    setCurrentIndex(1);
    m_lastIndex = 1;
    connect(this, &QComboBox::activated, this, &ColorBox::onActivated);
}

WinColor ColorBox::selectedColour() const
{
    return currentData().toLongLong();
}

int ColorBox::indexOfColour(WinColor colour) const
{
    // Named entries are searched before the custom one, so a colour that both hold maps to the
    // named entry: with the custom entry at 0x0000FF, the result is 10 (红色).
    for (int i = 1; i < count(); ++i)
        if (itemData(i).toLongLong() == colour)
            return i;
    return itemData(0).toLongLong() == colour ? 0 : -1;
}

void ColorBox::setSelectedColour(WinColor colour)
{
    int index = indexOfColour(colour);
    if (index < 0) {
        setCustomColour(colour);
        index = 0;
    }
    setCurrentIndex(index);
    m_lastIndex = index;
}

void ColorBox::setCustomColour(WinColor colour)
{
    setItemData(0, QVariant::fromValue(colour));
    setItemIcon(0, swatch(colour));
}

void ColorBox::onActivated(int index)
{
    if (index == 0) {
        // The dialog starts from the custom entry's current colour, and `chosen` receives the
        // result.
        WinColor chosen = itemData(0).toLongLong();
        if (!ColorDialogs::getColor(this, QString(), chosen, &chosen)) {
            // A cancelled dialog leaves the box as it was.
            setCurrentIndex(m_lastIndex);
            return;
        }
        setCustomColour(chosen);
    }
    // Only a completed choice updates m_lastIndex, so a later cancel returns to the last confirmed
    // entry.
    m_lastIndex = index;
    Q_EMIT colourChosen(selectedColour());
}

} // namespace rudu::window
