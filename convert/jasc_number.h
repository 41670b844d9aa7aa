// How a JASC-PAL colour value is read: plain decimal, rounded down, within 0 to 255.
#pragma once

#include <string_view>

namespace tintmill {

struct ParsedColour {
    enum class Status { ok, empty, notANumber, outOfRange };
    Status status;
    unsigned char value = 0;
};

// Accepts optional spaces around an optional sign and digits with an optional fraction
// ("007", "+3", "255.9", ".5", "7."); exponents, hex and comma decimals are no numbers.
ParsedColour parseColourValue(std::string_view text);

} // namespace tintmill
