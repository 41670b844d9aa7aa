// The palette formats the core reads and writes, as one table: what each is called, its
// usual file extension, and its tag. Everything that lists formats takes them from here.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace tintmill {

// The desktop program offers the first three, under their tags' texts "JASC", "MS" and "SC";
// the command line converts them all.
enum class FormatTag {
    JASC,
    MS,
    SC,
    GPL,
    ACT,
    HEX,
    VGA,
    TXT,
    ASE,
    ACO,
    PNG,
    SKETCH,
    KPL,
    SWATCHES,
    SBZ,
    SOC,
    SCRIBUS,
    HTML,
    CSS
};

// What a format keeps beside the colours' red, green and blue.
struct FormatKeeps {
    bool colourNames = false;
    bool paletteName = false;
    bool columns = false;
    bool alpha = false;
};

struct FormatInfo {
    FormatTag tag;
    std::string_view tagText;   // compared exactly (case matters)
    std::string_view name;      // the command line's name; it also takes tagText, in any case
    std::string_view title;     // as a sentence lists the formats: "JASC-PAL", "RIFF", "raw"
    std::string_view extension; // the usual one, with its dot
    FormatKeeps keeps = {};
    // Its files are bytes rather than text, which a terminal would show as garbage.
    bool binary = false;
};

// Every format, in the table's order: the order detection tries them (the formats only
// written last, never tried), and the order in which the command line lists them.
std::span<const FormatTag> allFormats();

// The formats of the streaming pass (runPass), the desktop program's three, in the table's
// order.
std::span<const FormatTag> desktopFormats();

const FormatInfo& formatInfo(FormatTag tag);

// Whether files of the format are written, not only read (SwatchBooker's books are only read).
bool isWritable(FormatTag tag);

// The formats that are written, in the table's order.
std::span<const FormatTag> writableFormats();

// Whether files of the format are read, not only written (a swatch sheet in HTML, CSS custom
// properties are written for people and web pages, and never read back).
bool isReadable(FormatTag tag);

// The formats that are read, in the table's order: those detection tries.
std::span<const FormatTag> readableFormats();

// The most colours a file of the format holds: 256 for a table of 256 entries (raw, ACT, VGA),
// maxPaletteColours for the others.
std::size_t mostColours(FormatTag tag);

// The texts "JASC", "MS", "SC" (and the other formats' own), compared exactly (case matters).
std::string_view formatTagText(FormatTag tag);

// The format a command line names: its name or its tag's text, in any case.
std::optional<FormatTag> formatFromName(std::string_view name);

} // namespace tintmill
