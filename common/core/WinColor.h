#pragma once

#include <QColor>

#include <initializer_list>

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

// Relative luminance of a colour as the eye sees it: 0 for black, 1 for white.
double RelativeLuminance(WinColor color);
// The contrast of two colours: 1 (the same) to 21 (black on white).
double ContrastRatio(WinColor a, WinColor b);
// The contrast text needs on a background to be read comfortably.
constexpr double kTextContrast = 4.5;
// Black or white, whichever contrasts more with the least contrasting of the
// backgrounds (the two ends of a gradient, say).
WinColor LegibleTextColour(std::initializer_list<WinColor> backgrounds);
// The background, shaded away from the text colour (lighter under dark text,
// darker under light text) just as far as the two reach the contrast.
WinColor LegibleBackground(WinColor background, WinColor text, double contrast = kTextContrast);

} // namespace rudu
