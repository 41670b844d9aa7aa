/*
 * Renders a palette as text for --show. swatchesFor uses the environment and the terminal to
 * choose whether and how colours are drawn, nearestXtermColour maps a colour onto the 256-colour
 * table when true colour is not on offer, and showPalette builds the lines in a string that it
 * hands to the console in pieces. Either each colour gets a line of index, swatch, hex value and
 * name, or, with a column count, the colours are laid out in rows of swatches or hex values.
 */
#include "cli/show.h"

#include "tintmill/file_error.h"

#include <array>
#include <cstdlib>
#include <string>

namespace tintmill::cli {

namespace {

// What getenv() gives, or "" when the variable is not set.
std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one look alike to callers: both give an empty view.
    return value ? std::string_view(value) : std::string_view();
}

void appendNumber(std::string& out, unsigned value) {
    out += std::to_string(value);
}

void appendHex(std::string& out, unsigned char value) {
    constexpr std::string_view digits = "0123456789abcdef";
    // High nibble, then low: 0x0a gives "0a", always two lowercase digits.
    out += digits[value >> 4];
    out += digits[value & 15];
}

// "#rrggbb", or "#rrggbbaa" when the colour is not opaque.
void appendHexColour(std::string& out, const PaletteEntry& colour, unsigned char alpha) {
    out += '#';
    appendHex(out, colour.red);
    appendHex(out, colour.green);
    appendHex(out, colour.blue);
    // Alpha is written only when it is not 255, so opaque colours stay at six digits.
    if (alpha != 255)
        appendHex(out, alpha);
}

void appendSwatch(std::string& out, PaletteEntry colour, Swatches swatches) {
    if (swatches == Swatches::trueColour) {
        // SGR 48;2;r;g;b sets the background to the exact colour; 48;5;n sets it to entry n of the
        // 256-colour table.
        out += "\x1b[48;2;";
        appendNumber(out, colour.red);
        out += ';';
        appendNumber(out, colour.green);
        out += ';';
        appendNumber(out, colour.blue);
    } else {
        out += "\x1b[48;5;";
        appendNumber(out, static_cast<unsigned>(nearestXtermColour(colour)));
    }
    // Two spaces on that background make the swatch; the caller writes the reset.
    out += "m  ";
}

constexpr std::string_view reset = "\x1b[0m";

// Written to the console when this much has gathered.
constexpr std::size_t flushAt = 1 << 16;

} // namespace

Swatches swatchesFor(Console& console) {
    // no-color.org: set and not empty.
    if (!environment("NO_COLOR").empty() || !console.outTakesEscapes())
        return Swatches::none;
    const std::string_view colourTerm = environment("COLORTERM");
    // Only these two COLORTERM values mean true colour; any other, unset included, gets the
    // 256-colour table.
    return colourTerm == "truecolor" || colourTerm == "24bit" ? Swatches::trueColour
                                                              : Swatches::cube256;
}

int nearestXtermColour(PaletteEntry colour) {
    // The cube's six levels of each channel (16 + 36 r + 6 g + b), and the 24 greys from 8
    // to 238 (232 to 255). The first 16 are left out: each terminal shows its own.
    constexpr std::array<int, 6> levels{0, 95, 135, 175, 215, 255};
    const auto nearestLevel = [&](int value) {
        int best = 0;
        for (int i = 1; i < 6; ++i) {
            // Strictly less keeps the lower level on a tie: 115 is 20 from both 95 and 135, and
            // gives 95.
            if (std::abs(levels[i] - value) < std::abs(levels[best] - value))
                best = i;
        }
        return best;
    };
    const auto distance = [&](int r, int g, int b) {
        return (r - colour.red) * (r - colour.red) + (g - colour.green) * (g - colour.green) +
               (b - colour.blue) * (b - colour.blue);
    };
    const int r = nearestLevel(colour.red), g = nearestLevel(colour.green),
              b = nearestLevel(colour.blue);
    // For (200, 100, 20) the nearest levels are 215, 95 and 0, indices 4, 1 and 0, giving 16 + 144
    // + 6 + 0 = 166.
    int best = 16 + 36 * r + 6 * g + b;
    int bestDistance = distance(levels[r], levels[g], levels[b]);
    // The grey ramp is finer than the cube's six steps. (128, 128, 128) is 147 from cube level 135
    // but 0 from grey 8 + 10 × 12, so it gives 244. A tie keeps the cube entry.
    for (int i = 0; i < 24; ++i) {
        const int grey = 8 + 10 * i;
        if (const int d = distance(grey, grey, grey); d < bestDistance) {
            best = 232 + i;
            bestDistance = d;
        }
    }
    return best;
}

void showPalette(Console& console, std::string_view header, const Palette& palette,
                 Swatches swatches, unsigned columns) {
    std::string out(header);
    out += '\n';
    const std::size_t count = palette.colours.size();
    // The indices are right-aligned to the widest one: 256 colours give width 3 for 0 to 255, and
    // an empty palette gives 1.
    const std::size_t indexWidth = std::to_string(count > 0 ? count - 1 : 0).size();
    // When any colour is translucent, names after opaque colours are padded further down, so that
    // they line up with eight-digit hex values.
    const bool anyAlpha = palette.extras.translucentCount(count) > 0;
    for (std::size_t i = 0; i < count; ++i) {
        const PaletteEntry colour = palette.colours[i];
        const unsigned char alpha = palette.extras.alphaOf(i);
        if (columns > 0) {
            const bool lineStart = i % columns == 0;
            if (swatches == Swatches::none) {
                // Hex values are separated by spaces, while swatches touch to form a strip.
                if (!lineStart)
                    out += ' ';
                appendHexColour(out, colour, alpha);
            } else {
                appendSwatch(out, colour, swatches);
            }
            // A row ends after `columns` entries or at the last colour, so a short final row is
            // closed too. The reset stops the last swatch's background from running on.
            if ((i + 1) % columns == 0 || i + 1 == count) {
                if (swatches != Swatches::none)
                    out += reset;
                out += '\n';
            }
        } else {
            const std::string index = std::to_string(i);
            out.append(indexWidth - index.size(), ' ');
            out += index;
            out += ' ';
            if (swatches != Swatches::none) {
                appendSwatch(out, colour, swatches);
                out += reset;
                out += ' ';
            }
            appendHexColour(out, colour, alpha);
            const std::string_view name = palette.extras.nameOf(i);
            if (!name.empty()) {
                // Two spaces stand in for the alpha digits this opaque colour lacks, so the names
                // start in one column.
                if (anyAlpha && alpha == 255)
                    out += "  ";
                out += ' ';
                // Names come from the file, so printableText escapes their control bytes before
                // they reach the terminal.
                out += printableText(name);
            }
            out += '\n';
        }
        // Flushing whenever 64 KiB has gathered keeps the buffer bounded for long palettes; what
        // remains is written after the loop.
        if (out.size() >= flushAt) {
            console.out(out);
            out.clear();
        }
    }
    console.out(out);
}

} // namespace tintmill::cli
