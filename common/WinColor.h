#pragma once

#include <QColor>

namespace rudu {

// Colours are stored as Windows colour values: blue * 65536 + green * 256 + red.
// Values with the top byte 0xFF (or 0x80) name a system colour by index.
using WinColor = qint64;

constexpr WinColor kWinMaroon = 128;
constexpr WinColor kWinNavy = 8388608;
constexpr WinColor kWinBlack = 0;
constexpr WinColor kWinWhite = 16777215;

// Resolves system colours; other values are taken as blue/green/red bytes.
QColor colorFromWin(WinColor value);
WinColor winFromColor(const QColor& color);

// "#rrggbb" for a Windows colour value: what a page needs to show the colour.
QString htmlColorFromWin(WinColor value);

// Splits the colour into red, green and blue (system colours resolved), adds the
// signed amount to each, clamps each to 0..255 and returns the new colour value.
WinColor ShadeColor(WinColor color, int amount);

} // namespace rudu
