// The command line's whole-palette readers over arbitrary bytes: the first byte names the
// format (or leaves it to detection), the rest is the source. Whatever it holds, only a
// ConversionError may come out; a palette read must be written in every format and read
// back as the same colours (filled up with black, or at 6 bits, where the format says so).
#include "fuzz_support.h"
#include "tintmill/palette.h"

using namespace tintmill;
using namespace tintmill::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto formats = allFormats();
    const std::size_t choice = data[0] % (formats.size() + 1);
    const std::optional<FormatTag> from =
        choice < formats.size() ? std::optional(formats[choice]) : std::nullopt;
    const PaletteSource source{"fuzz.pal",
                               std::string(reinterpret_cast<const char*>(data + 1), size - 1)};
    PaletteColours colours;
    try {
        colours = readPalette(source, from).colours;
    } catch (const ConversionError& error) {
        check(std::string(error.what()).find("fuzz.pal") != std::string::npos,
              "the message names the source");
        return 0;
    } catch (...) {
        check(false, "only a ConversionError leaves the readers");
    }
    check(!colours.empty() && colours.size() <= maxPaletteColours, "1 to 256 colours");
    for (const FormatTag to : formats) {
        const PaletteSource written{"written.pal", paletteBytes(colours, to, "fuzz")};
        PaletteColours back;
        try {
            back = readPalette(written, to).colours;
        } catch (const ConversionError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            check(false, "a written palette reads back");
        }
        check(back == test::heldBy(to, colours), "a written palette reads back as its colours");
    }
    return 0;
}
