// One character as UTF-8, for the units that turn UTF-16 into UTF-8 by hand. Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include <string>

namespace tintmill {

inline constexpr char32_t replacementCharacter = 0xFFFD;

inline void appendUtf8(std::string& text, char32_t c) {
    const auto put = [&](char32_t bits) { text += static_cast<char>(bits); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

} // namespace tintmill
