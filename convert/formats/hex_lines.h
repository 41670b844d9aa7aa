// What the hex list and Paint.NET's palette share: colours of six or eight hex digits, one a
// line, and where the alpha of the eight-digit ones is, which a list may leave to its colours
// to tell. Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "input/palette_input.h"
#include "tintmill/types.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tintmill {

// A colour as its line gives it, kept until the whole list tells where an alpha byte is.
struct HexColour {
    std::uint32_t value;
    bool hasAlpha; // eight digits; six are RRGGBB
};

// Exactly six or eight hex digits, in either case.
std::optional<HexColour> hexColour(std::string_view digits);

// Whether `text` may begin a colour of `hexColour`: at most eight hex digits, for a line that
// the end of a file's start cuts off.
bool beginsHexColour(std::string_view text);

// AARRGGBB, as Paint.NET writes; RRGGBBAA, as CSS does.
enum class AlphaPlace { first, last };

// Where the alpha of a list's eight-digit colours is, when nothing but they can tell it: first
// when all begin with FF and not all end with it, last the other way round. Otherwise
// `otherwise`, with a note to `input` that names the ambiguity and the reading chosen.
AlphaPlace alphaPlaceOf(const std::vector<HexColour>& colours, AlphaPlace otherwise,
                        PaletteInput& input);

// The colours' red, green and blue; the alpha of those that have one, in `place`, is set on
// `input` by index.
PaletteColours splitAlpha(const std::vector<HexColour>& colours, AlphaPlace place,
                          PaletteInput& input);

} // namespace tintmill
