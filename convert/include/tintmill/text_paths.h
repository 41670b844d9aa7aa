// Paths and text as the programs hand them on: UTF-8 in a std::string, a path as the system
// keeps it, and the UTF-16 of the Windows API.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

namespace tintmill {

// The path that UTF-8 `text` names, as the dialogs and the command line give it.
std::filesystem::path pathFromUtf8(std::string_view text);

// The path as UTF-8 text, as pathFromUtf8() takes it.
std::string utf8(const std::filesystem::path& path);

// The folder that holds the file `path`: "." for a bare file name.
std::filesystem::path folderOf(const std::filesystem::path& path);

// UTF-8 as UTF-16, one code unit in each wchar_t (on every system, so that it can be tested
// anywhere), and back. Ill-formed text is not refused: each unpaired surrogate becomes
// U+FFFD, and so does ill-formed UTF-8, part by part. Windows converts with its own
// functions, which decide how many U+FFFD an ill-formed sequence becomes; elsewhere each
// maximal ill-formed part is one, as Unicode recommends.
std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// ASCII's capital letters made small, and nothing else: formats' names, extensions and
// keywords, which no locale may change ("I" is not "ı" in Turkish).
constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) { return asciiLower(c); });
    return lower;
}
constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, {}, [](char c) { return asciiLower(c); }, [](char c) { return asciiLower(c); });
}

} // namespace tintmill
