// The command line's whole-palette readers over arbitrary bytes: the first byte names the
// format read (or leaves it to detection), the rest is the source. Whatever it holds, only a
// ConversionError may come out; a palette read must be converted into every format and read
// back as the same colours, as that format holds them, and as many as coloursWritten() says;
// what is read back must be written again as the same bytes. A format only written (the
// swatch sheet, CSS) cannot be read back: its bytes must be made, the same each time, with one
// swatch or property a colour, whatever the names hold.
#include "fuzz_support.h"
#include "tintmill/palette.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

using namespace tintmill;
using namespace tintmill::fuzzing;

namespace {

// What a format keeps of each channel value.
using HeldValues = std::array<unsigned char, 256>;

void expect(bool condition, FormatTag format, const char* what) {
    if (!condition) {
        const std::string_view name = formatTagText(format);
        std::fprintf(stderr, "writing and reading %.*s:\n", static_cast<int>(name.size()),
                     name.data());
    }
    check(condition, what);
}

// A channel of `levels` values (2 to 256, a power of two) scaled to 8 bits and back, each
// way rounded to the nearest; neither rounding meets a tie, as 255 and levels - 1 are odd.
unsigned char heldAtLevels(unsigned value, unsigned levels) {
    const unsigned top = levels - 1;
    const unsigned level = (2 * value * top + 255) / (2 * 255);
    return static_cast<unsigned char>((2 * level * 255 + top) / (2 * top));
}

// How `format` holds each value, learnt from its own writer and reader: a palette with every
// value in each channel, the channels apart so that one swapped or lost shows. The format may
// keep fewer than 8 bits of a channel (VGA keeps 6), but then each value must come back as
// the nearest of its levels, and the same in every channel.
HeldValues learnHeldValues(FormatTag format) {
    PaletteColours probe(256);
    for (unsigned v = 0; v < 256; ++v) {
        probe[v] = {static_cast<unsigned char>(v), static_cast<unsigned char>((v + 85) % 256),
                    static_cast<unsigned char>((v + 170) % 256)};
    }
    // In as many files as the format needs (Procreate's hold 30 colours).
    PaletteColours back;
    const std::size_t most = std::min(probe.size(), mostColours(format));
    for (std::size_t start = 0; start < probe.size(); start += most) {
        const std::size_t end = std::min(probe.size(), start + most);
        const PaletteColours part(probe.begin() + start, probe.begin() + end);
        try {
            const PaletteColours read =
                readPalette({"probe.pal", paletteBytes(part, format, "probe")}, format).colours;
            back.insert(back.end(), read.begin(),
                        read.begin() + std::min(read.size(), part.size()));
        } catch (const ConversionError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            expect(false, format, "a palette of every value reads back");
        }
    }
    expect(back.size() == probe.size(), format, "a palette of 256 colours reads back as 256");
    HeldValues held{};
    for (std::size_t i = 0; i < probe.size(); ++i)
        held[probe[i].red] = back[i].red;
    for (std::size_t i = 0; i < probe.size(); ++i) {
        expect(back[i].green == held[probe[i].green] && back[i].blue == held[probe[i].blue], format,
               "every channel holds a value alike");
    }
    std::array<bool, 256> isLevel{};
    for (const unsigned char value : held)
        isLevel[value] = true;
    const unsigned levels = static_cast<unsigned>(std::ranges::count(isLevel, true));
    expect(levels >= 2 && (levels & (levels - 1)) == 0, format,
           "a channel holds a whole number of bits");
    for (unsigned v = 0; v < 256; ++v) {
        expect(held[v] == heldAtLevels(v, levels), format,
               "each value is held as the nearest level the channel has");
    }
    return held;
}

const HeldValues& heldValues(FormatTag format) {
    static std::array<std::optional<HeldValues>, 256> learnt;
    std::optional<HeldValues>& held = learnt.at(static_cast<std::size_t>(format));
    if (!held)
        held = learnHeldValues(format);
    return *held;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto formats = readableFormats();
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
    check(!colours.empty() && colours.size() <= maxPaletteColours, "1 to 65535 colours");
    // Each format written through the programs' own call, which reads the source again.
    for (const FormatTag to : writableFormats()) {
        std::optional<ConvertedPalette> converted;
        try {
            converted = convertPalette(source, from, to, {.name = "fuzz"});
        } catch (const ConversionError&) {
            expect(colours.size() > mostColours(to), to,
                   "a source read once is converted again, unless it is too long");
            continue;
        }
        expect(colours.size() <= mostColours(to), to,
               "a palette longer than the format holds is refused");
        expect(converted->coloursRead == colours.size(), to, "the conversion reads every colour");
        const std::string& written = converted->bytes;
        if (!isReadable(to)) {
            expect(convertPalette(source, from, to, {.name = "fuzz"}).bytes == written, to,
                   "a format only written writes the same bytes each time");
            // Names are escaped, so only the writer makes these: one a colour.
            const std::string_view each = to == FormatTag::HTML ? "<li>" : "\n  --";
            std::size_t count = 0;
            for (std::size_t at = written.find(each); at != std::string::npos;
                 at = written.find(each, at + 1))
                ++count;
            expect(count == colours.size(), to, "one swatch or property a colour");
            continue;
        }
        ReadResult read{};
        try {
            read = readPalette({"written.pal", written}, to);
        } catch (const ConversionError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            expect(false, to, "a written palette reads back");
        }
        const PaletteColours& back = read.colours;
        expect(back.size() == coloursWritten(to, colours.size()), to,
               "a written palette reads back with as many colours as coloursWritten() says");
        const HeldValues& held = heldValues(to);
        for (std::size_t i = 0; i < back.size(); ++i) {
            const PaletteEntry& c = i < colours.size() ? colours[i] : PaletteEntry{};
            expect(back[i] == PaletteEntry{held[c.red], held[c.green], held[c.blue]}, to,
                   "a written palette reads back as its colours, filled up with black");
        }
        // With what it holds beside the colours (names, alpha) as read back.
        expect(paletteBytes(back, to, {.name = "fuzz", .extras = &read.extras}) == written, to,
               "a palette read back is written again as the same bytes");
    }
    return 0;
}
