// Telling JSON by its first bytes, for detecting the JSON palette formats and for the message
// on a JSON file that is none of them. Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include <string_view>

namespace tintmill {

// `text` without the JSON white space it begins with.
inline std::string_view withoutJsonSpace(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// `bytes` without a UTF-8 byte-order mark, which JSON readers pass over.
inline std::string_view withoutUtf8Mark(std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
}

// Whether `text` begins as a JSON object or list does: "{" and then a key or "}"; "[" and then
// a value or "]". A text file that merely opens with a bracket ("[Palette]") is none.
inline bool looksLikeJson(std::string_view text) {
    text = withoutJsonSpace(text);
    if (text.empty() || (text[0] != '{' && text[0] != '['))
        return false;
    const bool object = text[0] == '{';
    const std::string_view rest = withoutJsonSpace(text.substr(1));
    if (rest.empty())
        return true; // a start too short to tell more from
    const char c = rest[0];
    if (object)
        return c == '"' || c == '}';
    return c == '{' || c == '[' || c == '"' || c == ']' || c == '-' || (c >= '0' && c <= '9') ||
           rest.starts_with("true") || rest.starts_with("false") || rest.starts_with("null");
}

} // namespace tintmill
