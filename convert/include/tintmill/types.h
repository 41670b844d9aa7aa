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

// What a palette holds beside its colours' red, green and blue, as far as its format keeps it
// (a GIMP palette its name, columns, colour names and alpha; a raw file nothing).
struct PaletteExtras {
    std::string name;     // the palette's own name, in UTF-8; empty for none
    unsigned columns = 0; // how many colours a row shows; 0 for none given
    // Each colour's name in UTF-8, by index, "" for none; empty when no colour has one.
    std::vector<std::string> names;
    // Each colour's alpha by index, 0 transparent to 255 opaque; empty when all are opaque.
    std::vector<unsigned char> alpha;

    std::string_view nameOf(std::size_t i) const {
        return i < names.size() ? std::string_view(names[i]) : std::string_view();
    }
    unsigned char alphaOf(std::size_t i) const { return i < alpha.size() ? alpha[i] : 255; }
    // How many of the first `count` colours are not opaque.
    std::size_t translucentCount(std::size_t count) const {
        std::size_t translucent = 0;
        for (std::size_t i = 0; i < count && i < alpha.size(); ++i)
            translucent += alpha[i] != 255;
        return translucent;
    }
    bool hasNames() const {
        for (const std::string& colourName : names) {
            if (!colourName.empty())
                return true;
        }
        return false;
    }

    friend bool operator==(const PaletteExtras&, const PaletteExtras&) = default;
};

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
    // The name a palette without its own gets, for the formats that keep one: usually its
    // file's.
    std::string_view name;
    // What the palette holds beside its colours; null for nothing.
    const PaletteExtras* extras = nullptr;
    // How many colours a row of a palette image shows; 0 for one row (a strip). A palette's
    // own columns are for the formats that record them, not for images.
    unsigned columns = 0;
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
