// What the XML formats' writers share: a name as an attribute's value. Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "input/text_lines.h"
#include "input/utf8.h"

#include <string>
#include <string_view>

namespace tintmill {

// `text` as the value of an attribute in double quotes: markup escaped, tabs and line ends as
// character references (a parser would make them spaces), and the characters XML cannot hold
// at all (the other controls, U+FFFE, U+FFFF) as U+FFFD.
inline std::string xmlAttributeValue(std::string_view text) {
    const std::string valid = validUtf8(text);
    std::string value;
    value.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const char c = valid[i];
        switch (c) {
        case '&':
            value += "&amp;";
            break;
        case '<':
            value += "&lt;";
            break;
        case '>':
            value += "&gt;";
            break;
        case '"':
            value += "&quot;";
            break;
        case '\t':
            value += "&#9;";
            break;
        case '\n':
            value += "&#10;";
            break;
        case '\r':
            value += "&#13;";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                appendUtf8(value, replacementCharacter);
            } else if (valid.compare(i, 2, "\xef\xbf") == 0 && i + 2 < valid.size() &&
                       (valid[i + 2] == '\xbe' || valid[i + 2] == '\xbf')) {
                appendUtf8(value, replacementCharacter);
                i += 2;
            } else {
                value += c;
            }
        }
    }
    return value;
}

} // namespace tintmill
