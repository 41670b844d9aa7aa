// Colours kept in other models than 8-bit sRGB, as Adobe's swatch files keep them, brought to
// the nearest sRGB bytes. Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "tintmill/types.h"

#include <string>
#include <string_view>

namespace tintmill {

// 0 to 1 as 0 to 255, rounded to the nearest; outside the range (and NaN) clipped.
unsigned char unitToByte(double value);

// Gray 0 (black) to 1 (white).
PaletteEntry fromGray(double gray);

// Inks 0 (none) to 1 (full): 255 x (1 - c) x (1 - k), and likewise for green and blue.
PaletteEntry fromCmyk(double cyan, double magenta, double yellow, double black);

// Hue 0 to 1 for 0 to 360 degrees, saturation and brightness 0 to 1.
PaletteEntry fromHsb(double hue, double saturation, double brightness);

// CIE Lab under D50 (L 0 to 100), as Adobe's files keep it: adapted to D65 by Bradford's
// transform, then sRGB. A colour outside sRGB is clipped, channel by channel, and counted.
class LabToSrgb {
public:
    PaletteEntry operator()(double lightness, double a, double b);
    int clipped() const { return m_clipped; }
    // "<name>: 2 of its Lab colours lie outside sRGB and are clipped to it"; empty for none.
    std::string note(std::string_view name) const;

private:
    int m_clipped = 0;
};

// Display P3 (Apple's wide gamut: P3 primaries, D65, sRGB's curve), given as hue, saturation
// and brightness 0 to 1, to sRGB. A colour outside sRGB is clipped, channel by channel, and
// counted.
class DisplayP3ToSrgb {
public:
    PaletteEntry fromHsb(double hue, double saturation, double brightness);
    int clipped() const { return m_clipped; }
    // "<name>: 2 of its Display P3 colours lie outside sRGB and are clipped to it"; empty for
    // none.
    std::string note(std::string_view name) const;

private:
    int m_clipped = 0;
};

} // namespace tintmill
