#include "convert/file_error.h"

#include "convert/pass.h"

namespace tintmill {

std::string displayName(const std::filesystem::path& path) {
    // A path ending in a separator, or a root, has no file name: show it as given.
    std::u8string name = path.filename().u8string();
    if (name.empty())
        name = path.u8string();
    return std::string(name.begin(), name.end());
}

std::string quotedText(std::string_view text) {
    return quotedText(text, text.size());
}

std::string quotedText(std::string_view start, std::uint64_t fullLength) {
    std::string result = "\"";
    for (std::size_t i = 0; i < start.size() && i < maxQuoted; ++i) {
        const auto byte = static_cast<unsigned char>(start[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            result += static_cast<char>(byte);
        } else {
            constexpr char hex[] = "0123456789ABCDEF";
            result += "\\x";
            result += hex[byte >> 4];
            result += hex[byte & 0xf];
        }
    }
    if (fullLength > maxQuoted)
        result += "...";
    result += '"';
    return result;
}

void throwFileError(std::string_view verb, const std::filesystem::path& path,
                    std::error_code error) {
    std::string message = "Cannot ";
    message += verb;
    message += ' ';
    message += displayName(path);
    if (error) {
        message += ": ";
        message += error.message();
    }
    throw ConversionError(message);
}

} // namespace tintmill
