// What one does with a palette on its way from one file to another: drop repeated colours,
// put the colours in order, join palettes, cut one into pieces. Every operation keeps each
// colour's name and alpha with it.
#pragma once

#include "tintmill/types.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tintmill {

// A palette as read: its colours and what it holds beside them, the names and alpha either
// one for each colour or none at all.
struct Palette {
    PaletteColours colours;
    PaletteExtras extras;

    friend bool operator==(const Palette&, const Palette&) = default;
};

// Drops each colour equal to an earlier one (red, green, blue and alpha), keeping the first
// with its name; returns how many were dropped.
std::size_t dedupePalette(Palette& palette);

enum class SortKey {
    lightness, // CIE L*, dark to light
    hue,       // the greys (chroma below greyChroma) by L*, then the others by LCh hue and L*
    name,      // by name, numbers by value and ASCII letters in either case alike; unnamed last
};

// The chroma (CIE LCh) below which the hue sort takes a colour for a grey.
inline constexpr double greyChroma = 5.0;

// "lightness", "hue" or "name", in any case.
std::optional<SortKey> sortKeyFromName(std::string_view name);
// The names sortKeyFromName() takes, in order.
std::vector<std::string_view> sortKeyNames();

// Puts the colours in the order of `key`; colours equal in it keep their order.
void sortPalette(Palette& palette, SortKey key);

// Appends `more`'s colours, names and alpha to `palette`, which keeps its own name and
// columns (taking `more`'s when it has none). The caller keeps the count within
// maxPaletteColours.
void appendPalette(Palette& palette, const Palette& more);

// The palette cut into pieces of `size` colours in order, the last holding the rest; each
// keeps the palette's name and columns. `size` is at least 1.
std::vector<Palette> splitPalette(const Palette& palette, std::size_t size);

// The colour's CIE L* (D65), from 0 (black) to 100 (white).
double cieLightness(PaletteEntry colour);

} // namespace tintmill
