// The VGA palette: 256 triplets of 6-bit values (0-63), 768 bytes. Read as v*255/63 and
// written as v*63/255, both rounded to the nearest, so that a VGA file read and written again
// keeps its bytes.
#include "formats/format.h"
#include "input/palette_input.h"

#include <string>

namespace tintmill {

namespace {

constexpr std::size_t fileSize = 3 * tableColours;
constexpr unsigned maxValue = 63;

// Content alone never tells it from raw: detection takes such a file as raw, and says so.
// Like raw, it is never told in text.
bool fitsVga(const FileStart& start) {
    return start.sizeIsBetween(fileSize, fileSize + 4);
}

bool looksVga(const FileStart& start) {
    return fitsVga(start) && !start.isText;
}

// No ties arise: 63 and 255 are odd.
unsigned char toEightBits(unsigned value) {
    return static_cast<unsigned char>((value * 255 + maxValue / 2) / maxValue);
}

char toSixBits(unsigned char value) {
    return static_cast<char>((value * maxValue + 127) / 255);
}

PaletteColours readVgaPalette(PaletteInput& input) {
    PaletteColours colours(tableColours);
    for (PaletteEntry& colour : colours) {
        for (unsigned char* channel : {&colour.red, &colour.green, &colour.blue}) {
            const std::uint64_t offset = input.offset();
            const unsigned value = input.nextRequired("a VGA palette needs 768");
            if (value > maxValue)
                input.failAt(offset, "the value " + std::to_string(value) +
                                         " is above 63, so this is no 6-bit VGA palette");
            *channel = toEightBits(value);
        }
    }
    return colours;
}

// Always 256 colours: a shorter palette is filled up with black.
std::string writeVgaPalette(const PaletteColours& colours, const WriteOptions&) {
    std::string bytes(fileSize, '\0');
    for (std::size_t i = 0; i < colours.size(); ++i) {
        bytes[3 * i] = toSixBits(colours[i].red);
        bytes[3 * i + 1] = toSixBits(colours[i].green);
        bytes[3 * i + 2] = toSixBits(colours[i].blue);
    }
    return bytes;
}

} // namespace

extern const PaletteFormat vgaFormat;
constinit const PaletteFormat vgaFormat = makePaletteFormat(
    {.tag = FormatTag::VGA,
     .tagText = "VGA",
     .name = "vga",
     .title = "VGA",
     .extension = ".pal",
     .binary = true},
    {looksVga, "768 to 772 bytes", fitsVga, readVgaPalette, writeVgaPalette, true, tableColours});

} // namespace tintmill
