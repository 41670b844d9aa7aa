// The words every part of the conversion library shares: a colour, a palette, where one is
// read from, how an output is written, and the one error every failure becomes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tintmill {

struct PaletteEntry {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;

    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The desktop program's streaming pass always copies this many entries.
inline constexpr int paletteEntryCount = 256;

// The most colours a whole palette may hold: what a 16-bit count (RIFF's, ACO's) can say.
// The formats of a fixed table of 256 hold fewer (PaletteFormat::mostColours).
inline constexpr std::size_t maxPaletteColours = 65535;

// 1 to maxPaletteColours colours, in order.
using PaletteColours = std::vector<PaletteEntry>;

// Where a palette is read from: a file, or bytes already in memory (standard input).
struct PaletteSource {
    std::filesystem::path path;       // the file; for `bytes`, only the name messages show
    std::optional<std::string> bytes; // the whole content, when it is not read from `path`
};

// Every failure of a conversion; what() is the sentence shown to the user.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The side of the square cells of a palette image, in pixels.
inline constexpr unsigned minCellSize = 1;
inline constexpr unsigned maxCellSize = 64;
inline constexpr unsigned defaultCellSize = 8;

// How the whole-palette writers write a palette.
struct WriteOptions {
    std::string_view name; // the palette's name, for the formats that keep one
    unsigned cellSize =
        defaultCellSize; // for the images: each colour's cell, minCellSize to maxCellSize
    // Told, in a sentence, what the user should know of the written file (a palette longer
    // than the destination's program shows); null when nobody listens.
    std::function<void(const std::string&)> note = nullptr;
};

struct PassOptions {
    // Off, the destination's folder is not synced after each file; a batch then calls
    // syncFolder() once for each folder it wrote into.
    bool syncFolder = true;
    // Told, in a sentence, what the user should know of a conversion that went on all the
    // same (a destination's other hard links keep the old palette).
    std::function<void(const std::string&)> warning = nullptr;
};

} // namespace tintmill
