#include "cli/palette_job.h"

#include "convert/pass.h"

namespace tintmill::cli {

namespace {

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

PaletteSource standardInput(Console& console) {
    std::optional<std::string> bytes = console.in(maxStandardInput);
    if (!bytes)
        throw ConversionError("standard input holds more than " +
                              std::to_string(maxStandardInput / (1 << 20)) +
                              " MiB, more than any palette file");
    return {.path = "standard input", .bytes = std::move(bytes)};
}

std::string shownName(const std::filesystem::path& source) {
    return source == standardStream ? "standard input" : utf8(source);
}

std::string paletteName(const std::filesystem::path& source) {
    return source == standardStream ? "" : utf8(source.stem());
}

std::filesystem::path outputName(const std::filesystem::path& source, FormatTag to) {
    std::filesystem::path name = source.filename();
    name.replace_extension(std::filesystem::path(std::string(formatInfo(to).extension)));
    return name;
}

} // namespace tintmill::cli
