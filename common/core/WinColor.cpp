/*
 * Converts between stored Windows colour values and QColor, and derives shaded and legible colours
 * from them. Every other function goes through colorFromWin, so system colour values resolve
 * against the application palette at call time. LegibleTextColour and LegibleBackground choose or
 * shade colours using RelativeLuminance and ContrastRatio.
 */
#include "common/core/WinColor.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace rudu {

namespace {
// Windows system colour indices that the program's stored values may name.
QColor systemColor(int index)
{
    // The palette is read on each call, so a palette change is seen next time. An unlisted index
    // falls back to the window colour.
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case 1: // COLOR_BACKGROUND
    case 15: // COLOR_BTNFACE
    case 4: // COLOR_MENU
        return pal.color(QPalette::Button);
    case 5: // COLOR_WINDOW
        return pal.color(QPalette::Base);
    case 6: // COLOR_WINDOWFRAME
        return pal.color(QPalette::Shadow);
    case 7: // COLOR_MENUTEXT
    case 8: // COLOR_WINDOWTEXT
    case 18: // COLOR_BTNTEXT
        return pal.color(QPalette::WindowText);
    case 13: // COLOR_HIGHLIGHT
        return pal.color(QPalette::Highlight);
    case 14: // COLOR_HIGHLIGHTTEXT
        return pal.color(QPalette::HighlightedText);
    case 16: // COLOR_BTNSHADOW
        return pal.color(QPalette::Dark);
    case 20: // COLOR_BTNHIGHLIGHT
        return pal.color(QPalette::Light);
    case 24: // COLOR_INFOBK
        return pal.color(QPalette::ToolTipBase);
    case 23: // COLOR_INFOTEXT
        return pal.color(QPalette::ToolTipText);
    default:
        return pal.color(QPalette::Window);
    }
}
} // namespace

QColor colorFromWin(WinColor value)
{
    const quint32 v = static_cast<quint32>(value);
    const quint32 top = v >> 24;
    // Only the top byte decides, and its low byte is the index. Any other value keeps just its low
    // 24 bits as colour, so 0x00FF0000 gives red 0, green 0 and blue 255.
    if (top == 0xFF || top == 0x80)
        return systemColor(static_cast<int>(v & 0xFF));
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

WinColor winFromColor(const QColor& color)
{
    // Alpha is dropped. The result is always a plain colour value, never a system colour.
    return WinColor(color.red()) + WinColor(color.green()) * 256 + WinColor(color.blue()) * 65536;
}

QString htmlColorFromWin(WinColor value)
{
    return colorFromWin(value).name(QColor::HexRgb);
}

WinColor ShadeColor(WinColor color, int amount)
{
    const QColor c = colorFromWin(color);
    auto clamp = [amount](int part) { return std::clamp(part + amount, 0, 255); };
    return winFromColor(QColor(clamp(c.red()), clamp(c.green()), clamp(c.blue())));
}

double RelativeLuminance(WinColor color)
{
    const QColor c = colorFromWin(color);
    auto linear = [](int channel) {
        const double v = channel / 255.0;
        // Each channel 0..255 is scaled to 0..1 and linearised: 255 gives 1.0 and 0 gives 0, so
        // white sums to 1 and black to 0.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double ContrastRatio(WinColor a, WinColor b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The larger luminance always goes on top, so the order of a and b does not matter. Black and
    // white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

WinColor LegibleTextColour(std::initializer_list<WinColor> backgrounds)
{
    // 21 is the largest possible ratio, so each background can only lower it. With no backgrounds
    // both stay 21 and black wins the tie.
    double onBlack = 21, onWhite = 21;
    for (WinColor b : backgrounds) {
        onBlack = std::min(onBlack, ContrastRatio(kWinBlack, b));
        onWhite = std::min(onWhite, ContrastRatio(kWinWhite, b));
    }
    return onBlack >= onWhite ? kWinBlack : kWinWhite;
}

WinColor LegibleBackground(WinColor background, WinColor text, double contrast)
{
    const bool lighten = RelativeLuminance(text) < 0.5;
    // The round trip turns a system colour into a plain value before any shading.
    WinColor shaded = winFromColor(colorFromWin(background));
    // At most 64 steps of 4, that is 256 per channel, which reaches 0 or 255 from any start. If
    // the contrast is still short, the last shade is returned.
    for (int step = 0; step < 64 && ContrastRatio(shaded, text) < contrast; ++step)
        shaded = ShadeColor(shaded, lighten ? 4 : -4);
    return shaded;
}

} // namespace rudu
