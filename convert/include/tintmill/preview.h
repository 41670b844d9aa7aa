// A palette file read for a look before converting it: bounded, so that a dialog can show
// whatever file is under its selection. Only regular files are ever opened; no more than
// previewReadLimit bytes of one are read unless they show a palette format, whose file is
// then read as far as the command line would read it (previewLongReadLimit).
#pragma once

#include "tintmill/formats.h"
#include "tintmill/types.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tintmill {

inline constexpr std::size_t previewReadLimit = 16 * 1024;
// As much as the command line reads of a text palette.
inline constexpr std::size_t previewLongReadLimit = std::size_t{16} << 20;
// A PNG picture larger than this is not decoded for a look: no palette image is near it.
inline constexpr std::uint64_t previewPixelLimit = 2048 * 2048;

struct PalettePreview {
    std::vector<PaletteEntry> colours; // 1 or more entries; none when it is no palette
    // One line, for example "JASC-PAL, 256 colours" or "Not a palette: the file is empty".
    std::string caption;
    // The format the colours were read in; nothing when none were.
    std::optional<FormatTag> format;
    // Whether the streaming pass of `format` (one of desktopFormats()) reads these very
    // colours from the file, 256 of them.
    bool passReadsTheSame = false;
    // Raw bytes, none above 63: perhaps a 6-bit VGA palette.
    bool mayBeVga = false;
};

// What the file holds, told by its content alone, as the command line tells and reads it:
// "JASC-PAL, <n> colours", "RIFF palette, <n> colours", "768 bytes of RGB", "GIMP palette,
// <n> colours", "PNG picture of <w> x <h> pixels, <n> colours", or "Not a palette:
// <reason>". Nothing for a folder, or for a file that is not there (any more). Never throws
// on account of the file.
std::optional<PalettePreview> previewPalette(const std::filesystem::path& file);

struct ConversionPreview {
    std::vector<PaletteEntry> colours; // the 256 entries a conversion would read
    std::string failure;               // when there are none: why, as the conversion says it
};

// The source as a conversion from `sourceType` reads it, through the same reader, so that a
// wrong type shows before anything is written. Every reader of the pass stops by itself
// after its 256 entries, a few kilobytes at most.
ConversionPreview previewConversion(const std::filesystem::path& source, FormatTag sourceType);

} // namespace tintmill
