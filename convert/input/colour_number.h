// How a JASC-PAL colour value is read: plain decimal, rounded down, within 0 to 255.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include <string_view>

namespace tintmill {

struct ParsedColour {
    enum class Status { ok, empty, notANumber, outOfRange };
    Status status;
    unsigned char value = 0;
};

// Reads a value one character at a time, in constant memory whatever its length: optional
// spaces around an optional sign and digits with an optional fraction ("007", "+3",
// "255.9", ".5", "7."); exponents, hex and comma decimals are no numbers.
class ColourNumberReader {
public:
    void add(char c);
    ParsedColour result() const;

private:
    enum class Stage { leadingSpaces, afterSign, whole, afterPoint, trailingSpaces, invalid };

    Stage m_stage = Stage::leadingSpaces;
    bool m_negative = false;
    bool m_anyDigit = false;
    bool m_fractionIsZero = true;
    unsigned m_whole = 0; // capped at 256: anything above 255 is out of range alike
};

ParsedColour parseColourValue(std::string_view text);

} // namespace tintmill
