#pragma once

#include <QColor>
#include <QtGlobal>

// The colours the views use, by the names the question views give them. A colour is stored as
// the system's 32-bit colour value: red in the low byte, green in the second, blue in the third;
// a value whose top byte is 0xFF names a system colour, which maps to a role of the application
// palette. Every conversion to QColor happens here.
namespace Colors {

using ColorValue = quint32;

inline constexpr ColorValue clBlue = 0x00FF0000;
inline constexpr ColorValue clWhite = 0x00FFFFFF;
inline constexpr ColorValue clSilver = 0x00C0C0C0;
inline constexpr ColorValue clSkyBlue = 0x00F0CAA6;
inline constexpr ColorValue clWindow = 0xFF000005;
inline constexpr ColorValue clWindowText = 0xFF000008;
inline constexpr ColorValue clBtnFace = 0xFF00000F;
inline constexpr ColorValue gcNull = 0xFFFFFFFF; // no colour: a stroke or fill that is not drawn
// The main panel's footer fill, light grey (228, 228, 228).
inline constexpr ColorValue clFooterGrey = 15000804;

// A colour value from its red, green and blue parts.
constexpr ColorValue fromRgb(quint8 red, quint8 green, quint8 blue) {
    return ColorValue(red) | ColorValue(green) << 8 | ColorValue(blue) << 16;
}

// Answer chips, the same on the screen and on paper.
inline constexpr ColorValue clChipFill = fromRgb(0xEE, 0xF3, 0xFB);
inline constexpr ColorValue clChipBorder = fromRgb(0x9D, 0xB7, 0xDC);
inline constexpr ColorValue clChipPressedFill = fromRgb(0xB9, 0xD0, 0xF0);
inline constexpr ColorValue clChipHoverFill = fromRgb(0xDA, 0xE7, 0xF8);
inline constexpr ColorValue clChipHoverBorder = fromRgb(0x4A, 0x78, 0xD0);
inline constexpr ColorValue clChosenPressedFill = fromRgb(0x00, 0x00, 0xB0);
// Find's marks: every match, and the current one.
inline constexpr ColorValue clMatch = fromRgb(0xFF, 0xE0, 0x66);
inline constexpr ColorValue clCurrentMatch = fromRgb(0xFF, 0x96, 0x32);

// The QColor of a colour value; system colours come from the application palette at the moment
// of the call. gcNull and unknown system colours give an invalid QColor.
QColor toQColor(ColorValue value);

} // namespace Colors
