// --show: a palette printed as text, with a swatch of each colour where the terminal shows
// colours.
#pragma once

#include "cli/console.h"
#include "tintmill/operations.h"

#include <string_view>

namespace tintmill::cli {

enum class Swatches {
    none,       // plain text, without escape sequences: a pipe, a file, NO_COLOR
    cube256,    // the nearest colour of the xterm 256-colour cube and grey ramp
    trueColour, // the colour itself, as terminals that say COLORTERM=truecolor take it
};

// What the console's standard output and the environment (NO_COLOR, COLORTERM) allow.
Swatches swatchesFor(Console& console);

// The xterm colour (16 to 255) nearest to `colour`.
int nearestXtermColour(PaletteEntry colour);

// Prints `header`, then a line for each colour: its index, swatch, hex value and name; or,
// with `columns`, the swatches (in plain text the hex values) `columns` to a line. Written
// out a little at a time, so that a long palette costs no more than itself.
void showPalette(Console& console, std::string_view header, const Palette& palette,
                 Swatches swatches, unsigned columns);

} // namespace tintmill::cli
