// UTF-8 and UTF-16 converted by hand, where the system offers no conversion of its own.
#include "tintmill/text_paths.h"

#include "input/utf8.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tintmill {

namespace {

void appendUtf16(std::wstring& wide, char32_t c) {
    if (c < 0x10000) {
        wide += static_cast<wchar_t>(c);
        return;
    }
    c -= 0x10000;
    wide += static_cast<wchar_t>(0xD800 + (c >> 10));
    wide += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
}

} // namespace

std::wstring toWide(std::string_view utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            wide += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        // The length the lead byte announces, and the range of the second byte that rules out
        // overlong forms, surrogates and values above U+10FFFF.
        std::size_t length = 0;
        unsigned char lowest = 0x80;
        unsigned char highest = 0xBF;
        char32_t c = 0;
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
        } else {
            wide += static_cast<wchar_t>(replacementCharacter);
            ++i;
            continue;
        }
        // One U+FFFD for the longest start of a character that is there; the byte that broke
        // it off begins the next.
        std::size_t taken = 1;
        for (; taken < length && i + taken < utf8.size(); ++taken) {
            const unsigned char next = byteAt(i + taken);
            if (next < (taken == 1 ? lowest : 0x80) || next > (taken == 1 ? highest : 0xBF))
                break;
            c = (c << 6) | (next & 0x3F);
        }
        i += taken;
        appendUtf16(wide, taken == length ? c : replacementCharacter);
    }
    return wide;
}

std::string toUtf8(std::wstring_view wide) {
    std::string text;
    text.reserve(wide.size());
    const auto unitAt = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(wide[i]));
    };
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const std::uint32_t unit = unitAt(i);
        if (unit > 0xFFFF) {
            appendUtf8(text, replacementCharacter); // no UTF-16 code unit
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            appendUtf8(text, unit);
        } else if (unit <= 0xDBFF && i + 1 < wide.size() && unitAt(i + 1) >= 0xDC00 &&
                   unitAt(i + 1) <= 0xDFFF) {
            appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            ++i;
        } else {
            appendUtf8(text, replacementCharacter);
        }
    }
    return text;
}

} // namespace tintmill
