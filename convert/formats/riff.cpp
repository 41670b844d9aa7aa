// The RIFF palette: a "PAL " form whose "data" chunk holds a logical palette of 256
// four-byte entries (red, green, blue, flags). 1048 bytes as written.
#include "byte_source.h"
#include "format.h"

#include <array>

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

} // namespace

// The command line's reader and writer (riff_palette.cpp).
PaletteColours readRiffPalette(PaletteInput& input);
std::string writeRiffPalette(const PaletteColours& colours, std::string_view name);

extern const PaletteFormat riffFormat;
constinit const PaletteFormat riffFormat = makePaletteFormat<RiffReader, RiffWriter>(
    {.tag = FormatTag::MS, .tagText = "MS", .name = "riff", .title = "RIFF", .extension = ".pal"},
    {looksRiff, "RIFF at its start and PAL at offset 8", nullptr, readRiffPalette, writeRiffPalette,
     false});

} // namespace tintmill
