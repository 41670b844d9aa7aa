// The PNG reader over arbitrary bytes, as a file named as PNG: whatever the image holds, only
// a ConversionError may come out, in bounded time and memory; a palette read holds 1 to the
// most colours, and its strip written reads back as the same colours.
#include "fuzz_support.h"
#include "tintmill/palette.h"

#include <string>

using namespace tintmill;
using namespace tintmill::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const PaletteSource source{"fuzz.png", std::string(reinterpret_cast<const char*>(data), size)};
    ReadResult read;
    try {
        read = readPalette(source, FormatTag::PNG);
    } catch (const ConversionError& error) {
        check(std::string(error.what()).find("fuzz.png") != std::string::npos,
              "the message names the source");
        return 0;
    } catch (...) {
        check(false, "only a ConversionError leaves the PNG reader");
    }
    check(!read.colours.empty() && read.colours.size() <= maxPaletteColours,
          "1 to the most colours");
    for (const std::string& note : read.notes)
        check(note.starts_with("fuzz.png: "), "a note names the source");
    const std::string written =
        paletteBytes(read.colours, FormatTag::PNG, {.name = "", .cellSize = 2});
    check(readPalette({"written.png", written}, FormatTag::PNG).colours == read.colours,
          "the strip written reads back as the palette read");
    return 0;
}
