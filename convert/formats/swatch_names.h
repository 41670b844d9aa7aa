// Colour names as Adobe's swatch files (ASE, ACO) hold them: UTF-16BE code units ending with
// a zero, and "#rrggbb" for a colour the user gave no name. Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "input/utf8.h"
#include "tintmill/types.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tintmill {

// A name's UTF-16 code units, given one at a time as they are read, made UTF-8: a high and a
// low surrogate are one character, a surrogate without its partner is U+FFFD, and the first
// zero ends the name (the units after it are still given, and ignored).
class Utf16Name {
public:
    void add(char16_t unit) {
        if (m_ended)
            return;
        if (m_high != 0) {
            const char32_t high = m_high;
            m_high = 0;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                appendUtf8(m_text, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                return;
            }
            appendUtf8(m_text, replacementCharacter);
        }
        if (unit == 0) {
            m_ended = true;
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            m_high = unit;
        } else {
            appendUtf8(m_text, unit >= 0xDC00 && unit <= 0xDFFF ? replacementCharacter : unit);
        }
    }

    // The name; a high surrogate left at its end is U+FFFD.
    std::string take() {
        if (m_high != 0)
            appendUtf8(m_text, replacementCharacter);
        m_high = 0;
        return std::move(m_text);
    }

private:
    std::string m_text;
    char16_t m_high = 0; // a high surrogate waiting for its low one
    bool m_ended = false;
};

// `utf8` as UTF-16 code units, without a terminating zero, cut to at most `mostUnits` units
// without parting a surrogate pair (`cut` tells whether it was). Each ill-formed part of
// `utf8` is one U+FFFD, and so is a zero: a reader would end the name there.
inline std::u16string utf16Units(std::string_view utf8, std::size_t mostUnits, bool& cut) {
    std::u16string units;
    cut = false;
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = byteAt(i);
        char32_t c = lead;
        std::size_t taken = 1;
        if (lead >= 0x80) {
            // The length the lead announces, and the second byte's range that rules out
            // overlong forms, surrogates and values past U+10FFFF.
            std::size_t length = 0;
            unsigned char lowest = 0x80;
            unsigned char highest = 0xBF;
            if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2;
                c = lead & 0x1F;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3;
                c = lead & 0x0F;
                lowest = lead == 0xE0 ? 0xA0 : 0x80;
                highest = lead == 0xED ? 0x9F : 0xBF;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4;
                c = lead & 0x07;
                lowest = lead == 0xF0 ? 0x90 : 0x80;
                highest = lead == 0xF4 ? 0x8F : 0xBF;
            }
            for (; taken < length && i + taken < utf8.size(); ++taken) {
                const unsigned char next = byteAt(i + taken);
                if (next < (taken == 1 ? lowest : 0x80) || next > (taken == 1 ? highest : 0xBF))
                    break;
                c = (c << 6) | (next & 0x3F);
            }
            if (taken != length)
                c = replacementCharacter;
        } else if (lead == 0) {
            c = replacementCharacter;
        }
        i += taken;
        const std::size_t needed = c < 0x10000 ? 1 : 2;
        if (units.size() + needed > mostUnits) {
            cut = true;
            break;
        }
        if (needed == 1) {
            units += static_cast<char16_t>(c);
        } else {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return units;
}

// "#rrggbb", in lower case: what these files call a colour without a name. Read back, it is
// no name, so that a palette without names goes through them and comes back as it was.
inline std::string hexNameOf(const PaletteEntry& colour) {
    constexpr char digits[] = "0123456789abcdef";
    std::string name = "#";
    for (const unsigned char value : {colour.red, colour.green, colour.blue}) {
        name += digits[value >> 4];
        name += digits[value & 0xf];
    }
    return name;
}

} // namespace tintmill
