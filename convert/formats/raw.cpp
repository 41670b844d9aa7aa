// The bare palette: 256 red-green-blue triplets, 768 bytes, no header.
#include "formats/format.h"
#include "input/byte_source.h"
#include "input/palette_input.h"

namespace tintmill {

namespace {

constexpr int rawFileSize = 3 * paletteEntryCount;

class RawReader final : public PaletteReader {
public:
    explicit RawReader(const std::filesystem::path& path) : m_source(path) {}

    void skipHeader() override {}

    PaletteEntry readEntry(int) override { return {readByte(), readByte(), readByte()}; }

    void close() override { m_source.close(); }

private:
    unsigned char readByte() { return m_source.nextRequired("a raw palette needs", rawFileSize); }

    ByteSource m_source;
};

class RawWriter final : public ReplacingWriter {
public:
    using ReplacingWriter::ReplacingWriter;

    void writeHeader() override {}

    void writeEntry(int, PaletteEntry entry) override {
        const char bytes[] = {static_cast<char>(entry.red), static_cast<char>(entry.green),
                              static_cast<char>(entry.blue)};
        write({bytes, sizeof bytes});
    }
};

// Nothing but its size tells a raw palette; colour tables may carry a 4-byte trailer. Text
// of that size is a text palette that could not be read, never 256 colours of its letters;
// named as raw, it is read as raw all the same.
bool fitsRaw(const FileStart& start) {
    return start.sizeIsBetween(rawFileSize, rawFileSize + 4);
}

bool looksRaw(const FileStart& start) {
    return fitsRaw(start) && !start.isText;
}

// The command line reads the 256 colours and ignores a trailer of up to four bytes.
PaletteColours readRawPalette(PaletteInput& input) {
    PaletteColours colours(paletteEntryCount);
    for (PaletteEntry& colour : colours) {
        colour.red = input.nextRequired("a raw palette needs 768");
        colour.green = input.nextRequired("a raw palette needs 768");
        colour.blue = input.nextRequired("a raw palette needs 768");
    }
    return colours;
}

// Always 256 colours: a shorter palette is filled up with black.
std::string writeRawPalette(const PaletteColours& colours, const WriteOptions&) {
    return colourTableBytes(colours);
}

} // namespace

extern const PaletteFormat rawFormat;
constinit const PaletteFormat rawFormat = makePaletteFormat<RawReader, RawWriter>(
    {.tag = FormatTag::SC,
     .tagText = "SC",
     .name = "raw",
     .title = "raw",
     .extension = ".pal",
     .binary = true},
    {looksRaw, "768 to 772 bytes", fitsRaw, readRawPalette, writeRawPalette, true, tableColours});

} // namespace tintmill
