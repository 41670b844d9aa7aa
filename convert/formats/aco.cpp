// Photoshop's swatches: a version-1 section (a version word, a count, then per colour a
// colour space and four 16-bit values), and in newer files a version-2 section of the same
// colours with UTF-16 names; Photoshop appends an "8BIM" block after them. All big-endian.
// Read: the version-2 section where there is one, with its names, else the version-1
// section; whatever follows is ignored. Written: both sections, RGB, each colour with its
// name or "#rrggbb".
#include "formats/format.h"
#include "formats/swatch_names.h"
#include "input/colour_spaces.h"
#include "input/palette_input.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace tintmill {

namespace {

constexpr std::size_t entrySize = 10; // the colour space and four values
constexpr std::size_t nameLengthSize = 4;
constexpr unsigned lastColourSpace = 10; // Photoshop's spaces run 0 to 10
constexpr std::string_view photoshopTrailer = "8BIM";

enum ColourSpace : unsigned {
    rgbSpace = 0,
    hsbSpace = 1,
    cmykSpace = 2,
    labSpace = 7,
    greySpace = 8
};

unsigned word(std::string_view bytes, std::size_t offset) {
    return static_cast<unsigned char>(bytes[offset]) << 8 |
           static_cast<unsigned char>(bytes[offset + 1]);
}

std::uint32_t doubleWord(std::string_view bytes, std::size_t offset) {
    return std::uint32_t{word(bytes, offset)} << 16 | word(bytes, offset + 2);
}

// Where the section of `version` at `offset` of the start ends: nothing when it breaks the
// structure, the start's end when it runs past a start that is not the whole file.
std::optional<std::size_t> sectionEnd(const FileStart& start, std::size_t offset,
                                      unsigned version) {
    const std::string_view bytes = start.bytes;
    const std::optional<std::size_t> pastTheStart =
        start.whole ? std::nullopt : std::optional(bytes.size());
    if (bytes.size() - offset < 4)
        return pastTheStart;
    const unsigned count = word(bytes, offset + 2);
    if (word(bytes, offset) != version || count == 0)
        return std::nullopt;
    std::size_t pos = offset + 4;
    for (unsigned i = 0; i < count; ++i) {
        if (bytes.size() - pos < entrySize)
            return pastTheStart;
        if (word(bytes, pos) > lastColourSpace)
            return std::nullopt;
        pos += entrySize;
        if (version == 1)
            continue;
        if (bytes.size() - pos < nameLengthSize)
            return pastTheStart;
        const std::uint64_t nameBytes = 2 * std::uint64_t{doubleWord(bytes, pos)};
        pos += nameLengthSize;
        if (bytes.size() - pos < nameBytes)
            return pastTheStart;
        pos += nameBytes;
        // A name ends with its terminating zero.
        if (nameBytes > 0 && word(bytes, pos - 2) != 0)
            return std::nullopt;
    }
    return pos;
}

// A version-1 section, a version-2 section of as many colours, or both in that order, then
// nothing or Photoshop's trailer, as far as the start shows: the whole structure must fit
// exactly, so that a colour table which happens to start with the same words is not taken.
bool looksAco(const FileStart& start) {
    const std::string_view bytes = start.bytes;
    if (bytes.size() < 4 || (word(bytes, 0) != 1 && word(bytes, 0) != 2))
        return false;
    auto end = sectionEnd(start, 0, word(bytes, 0));
    if (end && word(bytes, 0) == 1 && bytes.size() - *end >= 4 && word(bytes, *end) == 2) {
        if (word(bytes, *end + 2) != word(bytes, 2))
            return false;
        end = sectionEnd(start, *end, 2);
    }
    if (!end)
        return false;
    const std::string_view rest = bytes.substr(*end);
    if (!start.whole && rest.size() < photoshopTrailer.size())
        return true;
    return rest.empty() || rest.starts_with(photoshopTrailer);
}

// Named as ACO, a file need only start with a version word; the reader tells what is wrong.
bool fitsAco(const FileStart& start) {
    return start.bytes.size() >= 2 && (word(start.bytes, 0) == 1 || word(start.bytes, 0) == 2);
}

double ofWord(std::uint32_t value) {
    return value / 65535.0;
}

// 0 to 65535 as 0 to 255, rounded to the nearest.
unsigned char byteOfWord(std::uint32_t value) {
    return static_cast<unsigned char>((value * 255 + 32767) / 65535);
}

PaletteEntry colourOf(unsigned space, const std::uint32_t (&v)[4], LabToSrgb& lab) {
    switch (space) {
    case rgbSpace:
        return {byteOfWord(v[0]), byteOfWord(v[1]), byteOfWord(v[2])};
    case hsbSpace:
        return fromHsb(ofWord(v[0]), ofWord(v[1]), ofWord(v[2]));
    case cmykSpace: // 0 is full ink, 65535 none
        return fromCmyk(1 - ofWord(v[0]), 1 - ofWord(v[1]), 1 - ofWord(v[2]), 1 - ofWord(v[3]));
    case labSpace: // L in hundredths, a and b signed hundredths
        return lab(v[0] / 100.0, static_cast<std::int16_t>(v[1]) / 100.0,
                   static_cast<std::int16_t>(v[2]) / 100.0);
    case greySpace: // 0 to 10000 of black ink
        return fromGray(1 - v[0] / 10000.0);
    }
    throw std::logic_error("a colour space without its conversion");
}

// Past this many bytes of names the file is no palette file's, and is refused rather than
// read through.
constexpr std::uint64_t maxNameBytes = 16 << 20;

bool isKnownSpace(unsigned space) {
    return space == rgbSpace || space == hsbSpace || space == cmykSpace || space == labSpace ||
           space == greySpace;
}

// The section of `version` whose version word has been read.
PaletteColours readSection(PaletteInput& input, unsigned version, LabToSrgb& lab) {
    std::uint64_t nameBytesRead = 0;
    const std::uint64_t countOffset = input.offset();
    const std::string versionText = "version-" + std::to_string(version);
    const std::string needs = "it ends inside its " + versionText + " section";
    const std::uint32_t count = input.nextBigEndian(2, needs);
    if (count == 0)
        input.failAt(countOffset, "the palette holds no colours");
    if (count > maxPaletteColours)
        input.failAt(countOffset, tooManyColours(count));
    const std::size_t leastEntrySize = version == 1 ? entrySize : entrySize + nameLengthSize;
    if (!input.holdsMore(count * leastEntrySize))
        input.failAt(countOffset,
                     "its " + versionText + " section counts " + std::to_string(count) +
                         (count == 1 ? " colour" : " colours") + ", more than the file holds");
    PaletteColours colours(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t entryOffset = input.offset();
        const unsigned space = input.nextBigEndian(2, needs);
        std::uint32_t values[4];
        for (std::uint32_t& value : values)
            value = input.nextBigEndian(2, needs);
        const auto colour = [i] { return "colour " + std::to_string(i + 1); };
        if (!isKnownSpace(space))
            input.failAt(entryOffset, colour() + " is in the colour space " +
                                          std::to_string(space) +
                                          ", none of RGB (0), HSB (1), CMYK (2), Lab (7) and "
                                          "grey (8)");
        colours[i] = colourOf(space, values, lab);
        if (version == 1)
            continue;
        const std::uint64_t nameBytes = 2 * std::uint64_t{input.nextBigEndian(4, needs)};
        if (!input.holdsMore(nameBytes))
            input.failAt(entryOffset, colour() + "'s name of " + std::to_string(nameBytes / 2) +
                                          " characters runs past the end of the file");
        if ((nameBytesRead += nameBytes) > maxNameBytes)
            input.failAt(entryOffset, "its names run past " + std::to_string(maxNameBytes >> 20) +
                                          " MiB, more than any palette file's");
        Utf16Name name;
        for (std::uint64_t left = nameBytes / 2; left > 0; --left)
            name.add(static_cast<char16_t>(input.nextBigEndian(2, needs)));
        if (std::string text = name.take(); text != hexNameOf(colours[i]))
            input.setColourName(i, std::move(text));
    }
    return colours;
}

PaletteColours readAcoPalette(PaletteInput& input) {
    const unsigned version = input.nextBigEndian(2, "an ACO file needs at least 4");
    if (version != 1 && version != 2)
        input.failAt(0, "expected the version 1 or 2, found " + std::to_string(version));
    LabToSrgb lab;
    PaletteColours colours = readSection(input, version, lab);
    // The names' section repeats the colours; where it follows, it is the one kept.
    if (version == 1 && input.peek() == 0) {
        input.next();
        if (input.peek() == 2) {
            input.next();
            lab = {};
            colours = readSection(input, 2, lab);
        }
    }
    if (lab.clipped() > 0)
        input.note(lab.note(input.name()));
    return colours;
}

void putWord(std::string& out, std::uint32_t value) {
    out += static_cast<char>((value >> 8) & 0xff);
    out += static_cast<char>(value & 0xff);
}

std::string writeAcoPalette(const PaletteColours& colours, const WriteOptions& options) {
    const PaletteExtras none;
    const PaletteExtras& extras = options.extras ? *options.extras : none;
    // The names stay within what the reader takes: each colour has the bytes of "#rrggbb"
    // and its zero, and the longer names share the rest, in order, each cut to what is left.
    constexpr std::uint64_t placeholderBytes = 16;
    std::uint64_t shared = maxNameBytes - placeholderBytes * colours.size();
    std::size_t namesCut = 0;
    std::string bytes;
    for (const unsigned version : {1u, 2u}) {
        putWord(bytes, version);
        putWord(bytes, static_cast<std::uint32_t>(colours.size()));
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const PaletteEntry& colour = colours[i];
            putWord(bytes, rgbSpace);
            for (const unsigned char value : {colour.red, colour.green, colour.blue})
                putWord(bytes, value * 257u);
            putWord(bytes, 0);
            if (version == 1)
                continue;
            const std::string_view given = extras.nameOf(i);
            bool cut = false;
            const std::u16string name = utf16Units(given.empty() ? hexNameOf(colour) : given,
                                                   (placeholderBytes + shared) / 2 - 1, cut);
            namesCut += cut;
            const auto nameLength = static_cast<std::uint32_t>(name.size() + 1); // and its zero
            if (2 * nameLength > placeholderBytes)
                shared -= 2 * nameLength - placeholderBytes;
            putWord(bytes, nameLength >> 16);
            putWord(bytes, nameLength & 0xffff);
            for (const char16_t unit : name)
                putWord(bytes, unit);
            putWord(bytes, 0);
        }
    }
    if (namesCut > 0 && options.note)
        options.note(std::to_string(namesCut) +
                     (namesCut == 1 ? " colour name is" : " colour names are") +
                     " cut short: an ACO file's names hold at most " +
                     std::to_string(maxNameBytes >> 20) + " MiB");
    return bytes;
}

} // namespace

extern const PaletteFormat acoFormat;
constinit const PaletteFormat acoFormat =
    makePaletteFormat({.tag = FormatTag::ACO,
                       .tagText = "ACO",
                       .name = "aco",
                       .title = "ACO",
                       .extension = ".aco",
                       .keeps = {.colourNames = true},
                       .binary = true},
                      {looksAco, "the version 1 or 2 in its first two bytes", fitsAco,
                       readAcoPalette, writeAcoPalette, false});

} // namespace tintmill
