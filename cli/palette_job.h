// What tintmill-convert adds around the library's conversion of one palette: standard input
// and output as "-", and the names of outputs and palettes.
#pragma once

#include "cli/console.h"
#include "tintmill/formats.h"
#include "tintmill/types.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tintmill::cli {

// SOURCE "-" is standard input; DEST "-" is standard output.
inline constexpr std::string_view standardStream = "-";

// As much as a text palette of the most colours may take (the library reads no file further),
// so that a stream without end cannot fill the memory.
inline constexpr std::size_t maxStandardInput = std::size_t{16} << 20;

// Standard input, read whole; throws ConversionError when it holds more than
// maxStandardInput bytes or cannot be read.
PaletteSource standardInput(Console& console);

// The source as messages name it: "standard input" for "-".
std::string shownName(const std::filesystem::path& source);

// The name a palette written to standard output gets (GIMP palettes keep one): its source's.
std::string paletteName(const std::filesystem::path& source);

// One conversion: a source (a file or "-") into a destination (a file or "-").
struct PaletteJob {
    std::filesystem::path source;
    FormatTag from;
    std::filesystem::path dest;
    FormatTag to;

    struct Colours {
        std::size_t read = 0;
        std::size_t written = 0; // more than `read` when filled up with black
    };

    // "a.pal (jasc) -> b.pal (raw): 16 colours, filled up to 256 with black"
    std::string describe(Colours colours) const;
};

// The file name an output of `source` gets in an output folder: the source's, with the
// usual extension of the format written.
std::filesystem::path outputName(const std::filesystem::path& source, FormatTag to);

} // namespace tintmill::cli
