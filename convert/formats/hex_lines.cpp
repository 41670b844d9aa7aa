/*
 * Reads colours of six or eight hex digits and splits them into red, green and blue, setting any
 * alpha on the input by index. A single line cannot tell AARRGGBB from RRGGBBAA, so alphaPlaceOf
 * judges the whole list first and splitAlpha applies its answer.
 */
#include "formats/hex_lines.h"

#include <algorithm>

namespace tintmill {

namespace {

// -1 for anything but a hex digit in either case, which callers test with < 0.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr std::string_view placeName(AlphaPlace place) {
    return place == AlphaPlace::first ? "AARRGGBB" : "RRGGBBAA";
}

} // namespace

std::optional<HexColour> hexColour(std::string_view digits) {
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // Each digit shifts four bits in: "ff0080" gives 0xff0080; eight digits fill the 32 bits
        // exactly.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return HexColour{value, digits.size() == 8};
}

// Empty text passes too, as nothing in it yet rules out a colour.
bool beginsHexColour(std::string_view text) {
    return text.size() <= 8 && std::ranges::all_of(text, [](char c) { return hexDigit(c) >= 0; });
}

AlphaPlace alphaPlaceOf(const std::vector<HexColour>& colours, AlphaPlace otherwise,
                        PaletteInput& input) {
    bool anyAlpha = false;
    bool allBeginFF = true;
    bool allEndFF = true;
    for (const HexColour& colour : colours) {
        // Six-digit colours say nothing about where an alpha sits.
        if (!colour.hasAlpha)
            continue;
        anyAlpha = true;
        allBeginFF = allBeginFF && colour.value >> 24 == 0xff;
        allEndFF = allEndFF && (colour.value & 0xff) == 0xff;
    }
    if (!anyAlpha)
        return otherwise;
    // FF102030 and FF405060 all begin with FF but not all end with it, so alpha is first; when
    // both or neither hold, the colours cannot tell.
    if (allBeginFF != allEndFF)
        return allBeginFF ? AlphaPlace::first : AlphaPlace::last;
    input.note(input.name() + ": its colours of eight digits may be AARRGGBB or RRGGBBAA, as " +
               (allBeginFF ? "every one begins and ends with FF"
                           : "neither all begin nor all end with FF") +
               "; they are read as " + std::string(placeName(otherwise)));
    return otherwise;
}

PaletteColours splitAlpha(const std::vector<HexColour>& colours, AlphaPlace place,
                          PaletteInput& input) {
    PaletteColours entries;
    entries.reserve(colours.size());
    for (const HexColour& colour : colours) {
        std::uint32_t rgb = colour.value;
        if (colour.hasAlpha) {
            const bool first = place == AlphaPlace::first;
            // With alpha last, 0x11223344 gives rgb 0x112233 and alpha 0x44.
            rgb = first ? colour.value & 0xffffff : colour.value >> 8;
            // entries.size() before the push_back is this colour's own index.
            input.setAlpha(entries.size(), static_cast<unsigned char>(first ? colour.value >> 24
                                                                            : colour.value & 0xff));
        }
        entries.push_back({static_cast<unsigned char>(rgb >> 16),
                           static_cast<unsigned char>(rgb >> 8 & 0xff),
                           static_cast<unsigned char>(rgb & 0xff)});
    }
    return entries;
}

} // namespace tintmill
