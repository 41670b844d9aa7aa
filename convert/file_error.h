// Wording shared by every message that names a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tintmill {

// The file's name as the user knows it, in UTF-8.
std::string displayName(const std::filesystem::path& path);

// Long enough for any sensible number, short enough for a message box.
inline constexpr std::size_t maxQuoted = 24;

// `text` in double quotes, shortened when long, with unprintable bytes written as \xNN.
std::string quotedText(std::string_view text);
// The same for a text of `fullLength` characters of which only `start` was kept.
std::string quotedText(std::string_view start, std::uint64_t fullLength);

// "Cannot <verb> <name>: <reason>", the reason being the system's own.
[[noreturn]] void throwFileError(std::string_view verb, const std::filesystem::path& path,
                                 std::error_code error);

} // namespace tintmill
