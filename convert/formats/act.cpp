// Adobe's colour table: 256 red-green-blue triplets (768 bytes), optionally followed by the
// number of colours and the transparent colour's index, both big-endian (772 bytes). Written
// with that trailer, so that the number of colours is kept; no colour is transparent.
#include "formats/format.h"
#include "input/palette_input.h"

#include <string>

namespace tintmill {

namespace {

constexpr std::size_t tableSize = 3 * tableColours; // 768
constexpr std::size_t trailerSize = 4;
constexpr unsigned noTransparentColour = 0xFFFF;

unsigned bigEndian16(std::string_view bytes, std::size_t offset) {
    return static_cast<unsigned char>(bytes[offset]) << 8 |
           static_cast<unsigned char>(bytes[offset + 1]);
}

// A 772-byte file whose trailer makes sense: 1 to 256 colours, and a transparent index
// within the table or none. (768 bytes alone are told as raw, which reads the same.)
bool looksAct(const FileStart& start) {
    if (!start.sizeIsBetween(tableSize + trailerSize, tableSize + trailerSize))
        return false;
    const unsigned count = bigEndian16(start.bytes, tableSize);
    const unsigned transparent = bigEndian16(start.bytes, tableSize + 2);
    return count >= 1 && count <= tableColours &&
           (transparent == noTransparentColour || transparent < tableColours);
}

bool fitsAct(const FileStart& start) {
    return start.sizeIsBetween(tableSize, tableSize) || looksAct(start);
}

PaletteColours readActPalette(PaletteInput& input) {
    PaletteColours colours(tableColours);
    for (PaletteEntry& colour : colours) {
        colour.red = input.nextRequired("an ACT palette needs 768");
        colour.green = input.nextRequired("an ACT palette needs 768");
        colour.blue = input.nextRequired("an ACT palette needs 768");
    }
    if (input.peek() == PaletteInput::endOfFile)
        return colours;
    unsigned char trailer[trailerSize];
    for (unsigned char& byte : trailer)
        byte = input.nextRequired("an ACT palette is 768 bytes, or 772 with its trailer");
    const unsigned count = trailer[0] << 8 | trailer[1];
    if (count == 0 || count > tableColours)
        input.failAt(tableSize,
                     "the colour count " + std::to_string(count) + " is out of range 1-256");
    colours.resize(count);
    return colours;
}

std::string writeActPalette(const PaletteColours& colours, const WriteOptions&) {
    std::string bytes = colourTableBytes(colours);
    const std::size_t count = colours.size();
    for (const unsigned value : {static_cast<unsigned>(count), noTransparentColour}) {
        bytes += static_cast<char>(value >> 8);
        bytes += static_cast<char>(value & 0xff);
    }
    return bytes;
}

} // namespace

extern const PaletteFormat actFormat;
constinit const PaletteFormat actFormat = makePaletteFormat(
    {.tag = FormatTag::ACT,
     .tagText = "ACT",
     .name = "act",
     .title = "ACT",
     .extension = ".act",
     .binary = true},
    {looksAct, "768 bytes, or 772 with a trailer of colour count and transparent index", fitsAct,
     readActPalette, writeActPalette, false, tableColours});

} // namespace tintmill
