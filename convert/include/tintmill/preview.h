// A palette file read for a look before converting it: bounded, so that a dialog can show
// whatever file is under its selection. Only regular files are ever opened, and no more than
// previewReadLimit bytes of one are read.
#pragma once

#include "tintmill/formats.h"
#include "tintmill/types.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tintmill {

inline constexpr std::size_t previewReadLimit = 16 * 1024;

struct PalettePreview {
    std::vector<PaletteEntry> colours; // 1 or more entries; none when it is no palette
    // One line, for example "JASC-PAL, 256 colours" or "Not a palette: the file is empty".
    std::string caption;
};

// What the file holds, told by its content alone, as the command line tells and reads it:
// "JASC-PAL, <n> colours", "RIFF palette, <n> colours", "768 bytes of RGB", a format only
// the command line converts as "GIMP palette, <n> colours (tintmill-convert converts it)",
// or "Not a palette: <reason>". Nothing for a folder, or for a file that is not there (any
// more). Never throws on account of the file.
std::optional<PalettePreview> previewPalette(const std::filesystem::path& file);

struct ConversionPreview {
    std::vector<PaletteEntry> colours; // the 256 entries a conversion would read
    std::string failure;               // when there are none: why, as the conversion says it
};

// The source as a conversion from `sourceType` reads it, through the same reader, so that a
// wrong type shows before anything is written. A JASC-PAL source larger than
// previewReadLimit is not read.
ConversionPreview previewConversion(const std::filesystem::path& source, FormatTag sourceType);

} // namespace tintmill
