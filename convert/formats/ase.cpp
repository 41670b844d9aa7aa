// Adobe Swatch Exchange: "ASEF", the version 1.0 and a block count, then blocks, each a
// type and a length: colours, and the starts and ends of the groups that hold them. All
// big-endian; a colour is its UTF-16 name, a model and its values as 32-bit floats.
// Read: every colour in order with its name, groups flattened (a group's name is no part of
// its colours'), other blocks skipped by their length.
// Written: one global RGB colour for each entry, with its name or "#rrggbb", no groups.
#include "formats/format.h"
#include "formats/swatch_names.h"
#include "input/colour_spaces.h"
#include "input/palette_input.h"
#include "tintmill/file_error.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace tintmill {

namespace {

constexpr std::string_view signature = "ASEF";
constexpr unsigned colourBlock = 0x0001;
constexpr std::uint64_t countOffset = 8;
constexpr std::uint64_t blockHeaderSize = 6; // its type and length
constexpr unsigned globalColour = 0;

bool looksAse(const FileStart& start) {
    return start.bytes.starts_with(signature);
}

// Names and blocks other than colours are skipped. Past this many bytes of them the file is no
// palette file's, and is refused rather than read through: a body of empty blocks would
// otherwise be walked six bytes at a time to its end.
constexpr std::uint64_t maxSkipped = 16 << 20;

// The blocks, one after the other: every read stays within the current block's length, and
// a message names the block (and the colour) only when one is needed.
class Blocks {
public:
    explicit Blocks(PaletteInput& input) : m_input(input) {}

    // Reads the next block's type and length.
    void next(std::uint32_t number, std::size_t colourNumber) {
        m_number = number;
        m_colour = 0;
        m_start = m_input.offset();
        m_end = m_start + blockHeaderSize; // the header, for the reads below
        m_type = bigEndian(2);
        m_length = bigEndian(4);
        m_end = m_input.offset() + m_length;
        m_colour = m_type == colourBlock ? colourNumber : 0;
        if (!m_input.holdsMore(m_length))
            fail("its " + std::to_string(m_length) + " bytes run past the end of the file");
    }

    bool isColour() const { return m_colour != 0; }
    std::uint64_t start() const { return m_start; }
    std::uint64_t left() const { return m_end - m_input.offset(); }

    std::uint32_t bigEndian(int byteCount) {
        if (left() < static_cast<unsigned>(byteCount))
            fail("its " + std::to_string(m_length) + " bytes end before its values do");
        std::uint32_t value = 0;
        for (int i = 0; i < byteCount; ++i)
            value = value << 8 | nextByte();
        return value;
    }

    void skip(std::uint64_t bytes) {
        count(bytes);
        for (; bytes > 0; --bytes)
            nextByte();
    }
    // A name of `units` UTF-16 code units, which the caller has found within the block; its
    // bytes count as skipped, as they always did.
    std::string name(std::uint64_t units) {
        count(2 * units);
        Utf16Name name;
        for (; units > 0; --units) {
            const unsigned high = nextByte();
            name.add(static_cast<char16_t>(high << 8 | nextByte()));
        }
        return name.take();
    }
    // Skips the rest of the block; the whole of one that holds no colour counts as skipped.
    void skipRest() {
        if (!isColour())
            count(blockHeaderSize);
        skip(left());
    }

    [[noreturn]] void fail(const std::string& problem) const {
        m_input.failAt(m_start, what() + ": " + problem);
    }

private:
    void count(std::uint64_t skipped) {
        m_skipped += skipped;
        if (m_skipped > maxSkipped)
            fail("its names and blocks other than colours run past " +
                 std::to_string(maxSkipped >> 20) + " MiB, more than any palette file's");
    }

    // "colour 3 (block 5)", or "block 5"
    std::string what() const {
        const std::string block = "block " + std::to_string(m_number);
        return m_colour ? "colour " + std::to_string(m_colour) + " (" + block + ")" : block;
    }

    unsigned char nextByte() {
        const int byte = m_input.next();
        if (byte == PaletteInput::endOfFile)
            m_input.nextRequired("it ends inside " + what()); // throws at the end
        return static_cast<unsigned char>(byte);
    }

    PaletteInput& m_input;
    std::uint32_t m_number = 0;
    std::size_t m_colour = 0; // from 1; 0 for a block that holds none
    std::uint64_t m_start = 0;
    std::uint64_t m_end = 0;
    std::uint32_t m_type = 0;
    std::uint32_t m_length = 0;
    std::uint64_t m_skipped = 0;
};

float floatOf(Blocks& block) {
    const float value = std::bit_cast<float>(block.bigEndian(4));
    if (!std::isfinite(value))
        block.fail("a value is no finite number");
    return value;
}

bool isGray(std::string_view model) {
    return model.size() == 4 && (model[0] | 0x20) == 'g' && (model[1] | 0x20) == 'r' &&
           (model[2] | 0x20) == 'a' && (model[3] | 0x20) == 'y';
}

struct NamedColour {
    PaletteEntry colour;
    std::string name;
};

PaletteEntry colourValues(Blocks& block, LabToSrgb& lab) {
    std::string model;
    for (int i = 0; i < 4; ++i)
        model += static_cast<char>(block.bigEndian(1));
    if (model == "RGB ") {
        const float red = floatOf(block), green = floatOf(block), blue = floatOf(block);
        return {unitToByte(red), unitToByte(green), unitToByte(blue)};
    }
    if (model == "CMYK") {
        const float c = floatOf(block), m = floatOf(block), y = floatOf(block), k = floatOf(block);
        return fromCmyk(c, m, y, k);
    }
    if (model == "LAB ") {
        const float lightness = floatOf(block), a = floatOf(block), b = floatOf(block);
        return lab(lightness * 100.0, a, b);
    }
    if (isGray(model))
        return fromGray(floatOf(block));
    block.fail("the colour model " + quotedText(model) + " is none of RGB, CMYK, LAB and Gray");
}

// A colour block: its name, model and values; its type and whatever follows are left for the
// caller to skip.
NamedColour readColour(Blocks& block, LabToSrgb& lab) {
    const std::uint64_t nameUnits = block.bigEndian(2);
    if (2 * nameUnits > block.left())
        block.fail("its name of " + std::to_string(nameUnits) + " characters runs past its block");
    std::string name = block.name(nameUnits);
    return {colourValues(block, lab), std::move(name)};
}

PaletteColours readAsePalette(PaletteInput& input) {
    constexpr std::string_view headerNeeds = "an ASE file needs at least 12";
    std::string start;
    for (std::size_t i = 0; i < signature.size(); ++i)
        start += static_cast<char>(input.nextRequired(headerNeeds));
    if (start != signature)
        input.failAt(0, "expected ASEF");
    const std::uint32_t major = input.nextBigEndian(2, headerNeeds);
    const std::uint32_t minor = input.nextBigEndian(2, headerNeeds);
    if (major != 1)
        input.failAt(4, "the version " + std::to_string(major) + "." + std::to_string(minor) +
                            " is not 1, the only one known");
    const std::uint32_t blockCount = input.nextBigEndian(4, headerNeeds);
    if (!input.holdsMore(blockCount * blockHeaderSize))
        input.failAt(countOffset, "it counts " + std::to_string(blockCount) +
                                      (blockCount == 1 ? " block" : " blocks") +
                                      ", more than the file holds");

    PaletteColours colours;
    LabToSrgb lab;
    Blocks blocks(input);
    for (std::uint32_t number = 1; number <= blockCount; ++number) {
        blocks.next(number, colours.size() + 1);
        if (blocks.isColour()) {
            if (colours.size() == maxPaletteColours)
                input.failAt(blocks.start(), tooManyColours());
            NamedColour read = readColour(blocks, lab);
            if (read.name != hexNameOf(read.colour))
                input.setColourName(colours.size(), std::move(read.name));
            colours.push_back(read.colour);
        }
        blocks.skipRest();
    }
    if (colours.empty())
        input.failAt(countOffset, "the palette holds no colours");
    if (lab.clipped() > 0)
        input.note(lab.note(input.name()));
    return colours;
}

void putBigEndian(std::string& out, std::uint32_t value, int byteCount) {
    for (int i = byteCount - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// A name's length is a 16-bit count of its units and their terminating zero.
constexpr std::size_t mostNameUnits = 0xFFFF - 1;

std::string writeAsePalette(const PaletteColours& colours, const WriteOptions& options) {
    const PaletteExtras none;
    const PaletteExtras& extras = options.extras ? *options.extras : none;
    std::string bytes(signature);
    putBigEndian(bytes, 0x00010000, 4); // version 1.0
    putBigEndian(bytes, static_cast<std::uint32_t>(colours.size()), 4);
    std::size_t namesCut = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const PaletteEntry& colour = colours[i];
        const std::string_view given = extras.nameOf(i);
        bool cut = false;
        const std::u16string name =
            utf16Units(given.empty() ? hexNameOf(colour) : given, mostNameUnits, cut);
        namesCut += cut;
        const auto nameLength = static_cast<std::uint32_t>(name.size() + 1);
        putBigEndian(bytes, colourBlock, 2);
        putBigEndian(bytes, 2 + 2 * nameLength + 4 + 3 * 4 + 2, 4);
        putBigEndian(bytes, nameLength, 2);
        for (const char16_t unit : name)
            putBigEndian(bytes, unit, 2);
        putBigEndian(bytes, 0, 2);
        bytes += "RGB ";
        for (const unsigned char value : {colour.red, colour.green, colour.blue})
            putBigEndian(bytes, std::bit_cast<std::uint32_t>(static_cast<float>(value / 255.0)), 4);
        putBigEndian(bytes, globalColour, 2);
    }
    if (namesCut > 0 && options.note)
        options.note(std::to_string(namesCut) +
                     (namesCut == 1 ? " colour name is" : " colour names are") + " cut to " +
                     std::to_string(mostNameUnits) + " UTF-16 units, the most an ASE name holds");
    return bytes;
}

} // namespace

extern const PaletteFormat aseFormat;
constinit const PaletteFormat aseFormat = makePaletteFormat(
    {.tag = FormatTag::ASE,
     .tagText = "ASE",
     .name = "ase",
     .title = "ASE",
     .extension = ".ase",
     .keeps = {.colourNames = true},
     .binary = true},
    {looksAse, "ASEF at its start", nullptr, readAsePalette, writeAsePalette, false});

} // namespace tintmill
