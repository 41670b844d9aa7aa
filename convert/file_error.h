// Wording shared by every message that names a file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tintmill {

// The file's name as the user knows it, in UTF-8.
std::string displayName(const std::filesystem::path& path);

// `text` in double quotes, shortened when long, with unprintable bytes written as \xNN.
std::string quotedText(std::string_view text);

// "Cannot <verb> <name>: <reason>", the reason being the system's own.
[[noreturn]] void throwFileError(std::string_view verb, const std::filesystem::path& path,
                                 std::error_code error);

} // namespace tintmill
