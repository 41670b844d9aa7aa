// Wording shared by every message that names a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tintmill {

// The path as the caller gave it, in UTF-8, ready to be printed (see printableText).
std::string displayName(const std::filesystem::path& path);

// `text` with every control character (line ends, ESC, C1 controls) and every byte that is
// no UTF-8 character written as \xNN, so that no name can forge a line or steer a terminal.
std::string printableText(std::string_view text);

// Long enough for any sensible number, short enough for a message box.
inline constexpr std::size_t maxQuoted = 24;

// A message, which begins in lower case after a program's name ("cannot open x.pal: ..."),
// as a sentence of its own in a message box: its first letter a capital, unless it begins
// with one of `names` (as displayName() shows it), which stays as it is.
std::string asSentence(std::string_view message, const std::vector<std::filesystem::path>& names);

// `text` in double quotes, shortened when long, with unprintable bytes written as \xNN.
std::string quotedText(std::string_view text);
// The same for a text of `fullLength` characters of which only `start` was kept.
std::string quotedText(std::string_view start, std::uint64_t fullLength);

// Why a destination is left alone where the system's own reason would not say, as error
// codes of their own; the code that names the file words them (see replacement_file.cpp).
enum class Refusal {
    readOnly = 1,      // the user's own file without write permission
    permissionDenied,  // another user's file that the user may not write
    immutable,         // the file's immutable flag
    appendOnly,        // the file's append-only flag
    folderNotWritable, // no permission to create a file in the destination's folder
    folderMissing,
    folderTakesNoFiles, // its file system makes no new file there (/proc), whatever the rights
    stickyFolder,       // another user's file in a folder where only owners may replace
    inUse,              // held open by another program that lets nobody replace it (Windows)
};
std::error_code makeRefusal(Refusal refusal);
bool isRefusal(std::error_code error, Refusal refusal);

// "cannot <verb> <name>: <reason>", the reason being the system's own.
[[noreturn]] void throwFileError(std::string_view verb, const std::filesystem::path& path,
                                 std::error_code error);

} // namespace tintmill
