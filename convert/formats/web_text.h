// What the formats written for web pages share (the swatch sheet in HTML, the CSS custom
// properties): a colour as CSS writes it, the palette's title, and text taken a character at
// a time. Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "input/text_lines.h"
#include "tintmill/types.h"

#include <string>
#include <string_view>

namespace tintmill {

// "#rrggbb" in lower case, or "#rrggbbaa" when the colour is not opaque.
inline std::string cssColour(const PaletteEntry& colour, unsigned char alpha) {
    constexpr char digits[] = "0123456789abcdef";
    std::string text = "#";
    const auto append = [&](unsigned char value) {
        text += digits[value >> 4];
        text += digits[value & 0xf];
    };
    append(colour.red);
    append(colour.green);
    append(colour.blue);
    if (alpha != 255)
        append(alpha);
    return text;
}

// The palette's own name, else the one WriteOptions gives (the file's), as every writer that
// keeps a name chooses it; empty when there is neither.
inline std::string_view paletteTitle(const PaletteExtras& extras, const WriteOptions& options) {
    const std::string_view own = trimmed(extras.name);
    return own.empty() ? trimmed(options.name) : own;
}

// Calls `each(c, bytes)` for every character of `utf8`, which must be valid UTF-8 (validUtf8
// makes it so), with the bytes that encode it.
template <typename Each> void forEachCharacter(std::string_view utf8, Each each) {
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1   ? lead
                     : length == 2 ? lead & 0x1F
                     : length == 3 ? lead & 0x0F
                                   : lead & 0x07;
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        each(c, utf8.substr(i, length));
        i += length;
    }
}

} // namespace tintmill
