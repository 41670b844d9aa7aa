/*
 * Gives "-" its meaning at both ends of a conversion: standard input is read whole under a size
 * cap, and messages say "standard input" or "standard output" instead of the dash.
 */
#include "cli/palette_job.h"

#include "tintmill/file_error.h"
#include "tintmill/text_paths.h"

namespace tintmill::cli {

PaletteSource standardInput(Console& console) {
    std::optional<std::string> bytes = console.in(maxStandardInput);
    // The cap is shown in MiB: 16 for 16 << 20 bytes.
    if (!bytes)
        throw ConversionError("standard input holds more than " +
                              std::to_string(maxStandardInput / (1 << 20)) +
                              " MiB, more than any palette file");
    return {.path = "standard input", .bytes = std::move(bytes)};
}

std::string shownName(const std::filesystem::path& source) {
    return source == standardStream ? "standard input" : displayName(source);
}

std::string paletteName(const std::filesystem::path& source) {
    return source == standardStream ? "" : utf8(source.stem());
}

std::string PaletteJob::describe(Colours colours) const {
    std::string line = shownName(source) + " (" + std::string(formatInfo(from).name) + ") -> " +
                       (dest == standardStream ? "standard output" : displayName(dest)) + " (" +
                       std::string(formatInfo(to).name) + ")";
    // Counts appear only for a padded palette, for example 16 read and 256 written.
    if (colours.written > colours.read)
        line += ": " + std::to_string(colours.read) + " colours, filled up to " +
                std::to_string(colours.written) + " with black";
    return line;
}

std::filesystem::path outputName(const std::filesystem::path& source, FormatTag to) {
    // Only the file name is kept, so the output goes into the output folder rather than beside the
    // source.
    std::filesystem::path name = source.filename();
    name.replace_extension(std::filesystem::path(std::string(formatInfo(to).extension)));
    return name;
}

} // namespace tintmill::cli
