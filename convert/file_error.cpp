#include "convert/file_error.h"

#include "convert/pass.h"

namespace tintmill {

std::string displayName(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

std::string quotedText(std::string_view text) {
    // Long enough for any sensible number, short enough for a message box.
    constexpr std::size_t maxShown = 24;
    std::string result = "\"";
    for (std::size_t i = 0; i < text.size() && i < maxShown; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            result += static_cast<char>(byte);
        } else {
            constexpr char hex[] = "0123456789ABCDEF";
            result += "\\x";
            result += hex[byte >> 4];
            result += hex[byte & 0xf];
        }
    }
    if (text.size() > maxShown)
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
