/*
 * Converts between paths and UTF-8 text by copying each byte as a char8_t unit; folderOf gives "."
 * for a bare file name, so callers always get a folder.
 */
#include "tintmill/text_paths.h"

namespace tintmill {

std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

} // namespace tintmill
