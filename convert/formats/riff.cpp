// The RIFF palette: a "PAL " form whose "data" chunk holds a logical palette of 256
// four-byte entries (red, green, blue, flags). 1048 bytes as written.
#include "formats/format.h"
#include "input/byte_source.h"

#include "input/palette_input.h"
#include "tintmill/file_error.h"
#include <algorithm>
#include <array>
#include <string>

namespace tintmill {

namespace {

constexpr std::size_t headerSize = 24;
constexpr std::size_t entrySize = 4;
constexpr std::size_t dataChunkSize = 4 + entrySize * paletteEntryCount; // 1028
constexpr std::size_t riffSize = 4 + 8 + dataChunkSize;                  // 1040
constexpr std::size_t lastByteNeeded = headerSize + entrySize * 255 + 2; // blue of entry 255

constexpr void putLittleEndian(std::array<char, headerSize>& out, std::size_t offset,
                               std::uint32_t value, int byteCount) {
    for (int i = 0; i < byteCount; ++i)
        out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

constexpr void putFourCC(std::array<char, headerSize>& out, std::size_t offset,
                         const char (&code)[5]) {
    for (int i = 0; i < 4; ++i)
        out[offset + i] = code[i];
}

constexpr std::array<char, headerSize> makeHeader() {
    std::array<char, headerSize> header{};
    putFourCC(header, 0, "RIFF");
    putLittleEndian(header, 4, riffSize, 4);
    putFourCC(header, 8, "PAL ");
    putFourCC(header, 12, "data");
    putLittleEndian(header, 16, dataChunkSize, 4);
    putLittleEndian(header, 20, 0x0300, 2); // palette version
    putLittleEndian(header, 22, paletteEntryCount, 2);
    return header;
}

// The reader takes the 256 entries from fixed offsets (24 onward) and checks nothing else:
// not the "RIFF", "PAL " or "data" identifiers, the sizes, the version or the count. That
// is by design; only a file too short to hold the last entry's blue fails.
class RiffReader final : public PaletteReader {
public:
    explicit RiffReader(const std::filesystem::path& path) : m_source(path) {}

    void skipHeader() override {}

    PaletteEntry readEntry(int index) override {
        const std::uint64_t redOffset = headerSize + entrySize * static_cast<std::size_t>(index);
        while (m_source.offset() < redOffset)
            readByte();
        return {readByte(), readByte(), readByte()};
    }

    void close() override { m_source.close(); }

private:
    unsigned char readByte() {
        return m_source.nextRequired("a 256-colour RIFF palette needs at least",
                                     lastByteNeeded + 1);
    }

    ByteSource m_source;
};

class RiffWriter final : public ReplacingWriter {
public:
    using ReplacingWriter::ReplacingWriter;

    void writeHeader() override {
        static constexpr auto header = makeHeader();
        write({header.data(), header.size()});
    }

    void writeEntry(int, PaletteEntry entry) override {
        const char bytes[] = {static_cast<char>(entry.red), static_cast<char>(entry.green),
                              static_cast<char>(entry.blue), 0};
        write({bytes, sizeof bytes});
    }
};

// "RIFF" at the start and the form type "PAL " at offset 8.
bool looksRiff(const FileStart& start) {
    return start.bytes.size() >= 12 && start.bytes.starts_with("RIFF") &&
           start.bytes.substr(8, 4) == "PAL ";
}

// RIFF palettes as the command line reads them: the chunks walked to find "data", its own
// count of entries (1 to 65535), a wrong RIFF size and trailing bytes tolerated; and written
// with the palette's own count.
constexpr std::uint64_t firstChunk = 12;
// Chunks before "data" hold a few names or notes. Past this many bytes of them the file is no
// palette file's, and is refused rather than read through: a body of zeros reads as endless
// empty chunks, each a few bytes further on.
constexpr std::uint64_t maxBeforeData = 1 << 20;

// A chunk's name is four characters of text ("LIST", "data", "PAL "); four bytes of anything
// else (zeros, most often) are no chunk at all.
bool isChunkName(std::string_view id) {
    return std::ranges::all_of(id, [](char c) { return c >= 0x20 && c < 0x7f; });
}

std::string fourCC(PaletteInput& input, std::string_view needs) {
    std::string code;
    for (int i = 0; i < 4; ++i)
        code += static_cast<char>(input.nextRequired(needs));
    return code;
}

std::uint32_t littleEndian(PaletteInput& input, int byteCount, std::string_view needs) {
    std::uint32_t value = 0;
    for (int i = 0; i < byteCount; ++i)
        value |= static_cast<std::uint32_t>(input.nextRequired(needs)) << (8 * i);
    return value;
}

void putLittleEndian(std::string& out, std::uint32_t value, int byteCount) {
    for (int i = 0; i < byteCount; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

PaletteColours readRiffPalette(PaletteInput& input) {
    constexpr std::string_view headerNeeds = "a RIFF palette needs at least 24";
    if (fourCC(input, headerNeeds) != "RIFF")
        input.failAt(0, "expected RIFF");
    littleEndian(input, 4, headerNeeds); // often wrong, and not needed
    if (fourCC(input, headerNeeds) != "PAL ")
        input.failAt(8, "expected the form type PAL");
    for (;;) {
        const std::uint64_t chunk = input.offset();
        if (input.peek() == PaletteInput::endOfFile)
            input.failAt(chunk, "the file ends before its data chunk");
        const std::string id = fourCC(input, "it ends inside a chunk header");
        const std::uint32_t size = littleEndian(input, 4, "it ends inside a chunk header");
        if (!isChunkName(id))
            input.failAt(chunk, "expected the name of a chunk, found " + quotedText(id));
        if (id == "data")
            break;
        if (size > maxBeforeData)
            input.failAt(chunk, "its chunk " + quotedText(id) + " of " + std::to_string(size) +
                                    " bytes is larger than any palette file's");
        if (input.offset() + size > firstChunk + maxBeforeData)
            input.failAt(chunk, "its chunks before the data chunk run past " +
                                    std::to_string(maxBeforeData >> 20) +
                                    " MiB, more than any palette file's");
        // Chunks are padded to an even size.
        for (std::uint64_t left = std::uint64_t{size} + (size & 1); left > 0; --left) {
            if (input.next() == PaletteInput::endOfFile)
                input.failAt(chunk, "the file ends inside its chunk " + quotedText(id));
        }
    }
    constexpr std::string_view dataNeeds = "it ends inside its data chunk";
    littleEndian(input, 2, dataNeeds); // the palette version
    const std::uint64_t countOffset = input.offset();
    const std::uint32_t count = littleEndian(input, 2, dataNeeds);
    if (count == 0)
        input.failAt(countOffset, "the palette holds no colours");
    if (count > maxPaletteColours)
        input.failAt(countOffset, tooManyColours(count));

    // The last entry's flags may be missing; the size said is that of a whole file.
    const std::uint64_t whole = input.offset() + entrySize * count;
    const std::uint64_t needed = whole - 1;
    const std::string needs = "a RIFF palette of " + std::to_string(count) +
                              (count == 1 ? " colour is " : " colours is ") +
                              std::to_string(whole) + " bytes";
    // A count that the file is too short for is refused before its colours are set aside.
    if (const auto size = input.size(); size && *size < needed)
        throw ConversionError(input.name() + " is " + std::to_string(*size) + " bytes; " + needs);
    PaletteColours colours(count);
    for (PaletteEntry& colour : colours) {
        colour.red = input.nextRequired(needs);
        colour.green = input.nextRequired(needs);
        colour.blue = input.nextRequired(needs);
        input.next(); // the flags; the last entry's may be missing
    }
    return colours;
}

std::string writeRiffPalette(const PaletteColours& colours, const WriteOptions&) {
    const auto dataSize = static_cast<std::uint32_t>(4 + entrySize * colours.size());
    std::string bytes = "RIFF";
    putLittleEndian(bytes, 4 + 8 + dataSize, 4);
    bytes += "PAL data";
    putLittleEndian(bytes, dataSize, 4);
    putLittleEndian(bytes, 0x0300, 2); // palette version
    putLittleEndian(bytes, static_cast<std::uint32_t>(colours.size()), 2);
    for (const PaletteEntry& colour : colours) {
        bytes += static_cast<char>(colour.red);
        bytes += static_cast<char>(colour.green);
        bytes += static_cast<char>(colour.blue);
        bytes += '\0';
    }
    return bytes;
}

} // namespace

extern const PaletteFormat riffFormat;
constinit const PaletteFormat riffFormat =
    makePaletteFormat<RiffReader, RiffWriter>({.tag = FormatTag::MS,
                                               .tagText = "MS",
                                               .name = "riff",
                                               .title = "RIFF",
                                               .extension = ".pal",
                                               .binary = true},
                                              {looksRiff, "RIFF at its start and PAL at offset 8",
                                               nullptr, readRiffPalette, writeRiffPalette, false});

} // namespace tintmill
