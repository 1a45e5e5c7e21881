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

// The QColor of a colour value; system colours come from the application palette at the moment
// of the call. gcNull and unknown system colours give an invalid QColor.
QColor toQColor(ColorValue value);

} // namespace Colors
