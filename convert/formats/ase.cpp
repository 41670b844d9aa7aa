// Adobe Swatch Exchange: "ASEF", the version 1.0 and a block count, then blocks, each a
// type and a length: colours, and the starts and ends of the groups that hold them. All
// big-endian; a colour is its UTF-16 name, a model and its values as 32-bit floats.
// Read: every colour in order, groups flattened, other blocks skipped by their length.
// Written: one global RGB colour for each entry, named "#rrggbb", no groups.
#include "formats/format.h"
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

std::uint32_t bigEndian(PaletteInput& input, int byteCount, std::string_view needs) {
    std::uint32_t value = 0;
    for (int i = 0; i < byteCount; ++i)
        value = value << 8 | input.nextRequired(needs);
    return value;
}

// Whether `bytes` more lie between the input's offset and the end of the file, where its
// size is known.
bool fileHolds(const PaletteInput& input, std::uint64_t bytes) {
    const auto size = input.size();
    return !size || (input.offset() <= *size && bytes <= *size - input.offset());
}

// One block's body: every read stays within its length.
class Block {
public:
    Block(PaletteInput& input, std::uint64_t start, std::uint32_t length, std::string what)
        : m_input(input), m_start(start), m_length(length), m_end(input.offset() + length),
          m_what(std::move(what)), m_needs("it ends inside " + m_what) {}

    std::uint64_t left() const { return m_end - m_input.offset(); }

    std::uint32_t bigEndian(int byteCount) {
        if (left() < static_cast<unsigned>(byteCount))
            fail("its " + std::to_string(m_length) + " bytes end before its values do");
        return tintmill::bigEndian(m_input, byteCount, m_needs);
    }

    void skip(std::uint64_t bytes) {
        for (; bytes > 0; --bytes)
            m_input.nextRequired(m_needs);
    }
    void skipRest() { skip(left()); }

    [[noreturn]] void fail(const std::string& problem) const {
        m_input.failAt(m_start, m_what + ": " + problem);
    }

private:
    PaletteInput& m_input;
    std::uint64_t m_start;
    std::uint32_t m_length;
    std::uint64_t m_end;
    std::string m_what;
    std::string m_needs;
};

float floatOf(Block& block) {
    const float value = std::bit_cast<float>(block.bigEndian(4));
    if (!std::isfinite(value))
        block.fail("a value is no finite number");
    return value;
}

bool isGray(std::string_view model) {
    return model.size() == 4 && (model[0] | 0x20) == 'g' && (model[1] | 0x20) == 'r' &&
           (model[2] | 0x20) == 'a' && (model[3] | 0x20) == 'y';
}

// A colour block: its name (skipped), model and values; its type and whatever follows are
// left for the caller to skip.
PaletteEntry readColour(Block& block, LabToSrgb& lab) {
    const std::uint64_t nameBytes = 2 * std::uint64_t{block.bigEndian(2)};
    if (nameBytes > block.left())
        block.fail("its name of " + std::to_string(nameBytes / 2) +
                   " characters runs past its block");
    block.skip(nameBytes);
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

PaletteColours readAsePalette(PaletteInput& input) {
    constexpr std::string_view headerNeeds = "an ASE file needs at least 12";
    std::string start;
    for (std::size_t i = 0; i < signature.size(); ++i)
        start += static_cast<char>(input.nextRequired(headerNeeds));
    if (start != signature)
        input.failAt(0, "expected ASEF");
    const std::uint32_t major = bigEndian(input, 2, headerNeeds);
    const std::uint32_t minor = bigEndian(input, 2, headerNeeds);
    if (major != 1)
        input.failAt(4, "the version " + std::to_string(major) + "." + std::to_string(minor) +
                            " is not 1, the only one known");
    const std::uint32_t blockCount = bigEndian(input, 4, headerNeeds);
    if (!fileHolds(input, blockCount * blockHeaderSize))
        input.failAt(countOffset, "it counts " + std::to_string(blockCount) +
                                      (blockCount == 1 ? " block" : " blocks") +
                                      ", more than the file holds");

    PaletteColours colours;
    LabToSrgb lab;
    for (std::uint32_t number = 1; number <= blockCount; ++number) {
        const std::uint64_t blockStart = input.offset();
        const std::string header = "it ends inside the header of block " + std::to_string(number);
        const std::uint32_t type = bigEndian(input, 2, header);
        const std::uint32_t length = bigEndian(input, 4, header);
        const bool isColour = type == colourBlock;
        Block block(input, blockStart, length,
                    isColour ? "colour " + std::to_string(colours.size() + 1) + " (block " +
                                   std::to_string(number) + ")"
                             : "block " + std::to_string(number));
        if (!fileHolds(input, length))
            block.fail("its " + std::to_string(length) + " bytes run past the end of the file");
        if (isColour) {
            if (colours.size() == maxPaletteColours)
                input.failAt(blockStart, tooManyColours());
            colours.push_back(readColour(block, lab));
        }
        block.skipRest();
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

std::string writeAsePalette(const PaletteColours& colours, const WriteOptions&) {
    constexpr char digits[] = "0123456789abcdef";
    constexpr std::uint32_t nameLength = 8; // "#rrggbb" and its terminating zero
    constexpr std::uint32_t blockLength = 2 + 2 * nameLength + 4 + 3 * 4 + 2;
    std::string bytes(signature);
    putBigEndian(bytes, 0x00010000, 4); // version 1.0
    putBigEndian(bytes, static_cast<std::uint32_t>(colours.size()), 4);
    for (const PaletteEntry& colour : colours) {
        putBigEndian(bytes, colourBlock, 2);
        putBigEndian(bytes, blockLength, 4);
        putBigEndian(bytes, nameLength, 2);
        putBigEndian(bytes, '#', 2);
        for (const unsigned char value : {colour.red, colour.green, colour.blue}) {
            putBigEndian(bytes, static_cast<unsigned char>(digits[value >> 4]), 2);
            putBigEndian(bytes, static_cast<unsigned char>(digits[value & 0xf]), 2);
        }
        putBigEndian(bytes, 0, 2);
        bytes += "RGB ";
        for (const unsigned char value : {colour.red, colour.green, colour.blue})
            putBigEndian(bytes, std::bit_cast<std::uint32_t>(static_cast<float>(value / 255.0)), 4);
        putBigEndian(bytes, globalColour, 2);
    }
    return bytes;
}

} // namespace

extern const PaletteFormat aseFormat;
constinit const PaletteFormat aseFormat = makePaletteFormat(
    {.tag = FormatTag::ASE, .tagText = "ASE", .name = "ase", .title = "ASE", .extension = ".ase"},
    {looksAse, "ASEF at its start", nullptr, readAsePalette, writeAsePalette, false});

} // namespace tintmill
