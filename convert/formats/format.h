// The operations every palette format supplies to the pass. Internal to the library.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "output/replacement_file.h"
#include "tintmill/formats.h"
#include "tintmill/types.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tintmill {

class PaletteReader {
public:
    virtual ~PaletteReader() = default;
    virtual void skipHeader() = 0;
    // Reads entry `index` completely (all three colours) or throws.
    virtual PaletteEntry readEntry(int index) = 0;
    virtual void close() = 0;
};

class PaletteWriter {
public:
    virtual ~PaletteWriter() = default;
    virtual void writeHeader() = 0;
    virtual void writeEntry(int index, PaletteEntry entry) = 0;
    // Makes the written palette the destination; without it the destination is left untouched.
    virtual void close() = 0;
};

// A writer whose bytes go into a ReplacementFile, put in place of the destination by close().
class ReplacingWriter : public PaletteWriter {
public:
    ReplacingWriter(const std::filesystem::path& path, const PassOptions& options)
        : m_file(path, options) {}
    void close() final { m_file.commit(); }

protected:
    void write(std::string_view bytes) { m_file.write(bytes); }

private:
    ReplacementFile m_file;
};

// The first bytes of a file, for telling its format by content.
struct FileStart {
    // How many bytes detection reads: enough to tell a raw palette with a trailer
    // (772 bytes) from anything longer.
    static constexpr std::size_t maxLength = 1024;

    std::string_view bytes; // at most maxLength
    bool whole;             // whether `bytes` is the whole file
    // `bytes` as UTF-8 text without a byte-order mark (decoded when one says UTF-16), for
    // the text formats' tests; and whether it reads as lines of text, which the formats
    // told by size alone never take.
    std::string_view text;
    bool isText;

    // Whether the whole file is `min` to `max` bytes long; never for one longer than maxLength.
    bool sizeIsBetween(std::uint64_t min, std::uint64_t max) const {
        return whole && bytes.size() >= min && bytes.size() <= max;
    }
};

class PaletteInput;

// One row of the format table (formats/table.cpp): what the user knows of a format and how
// it is read and written. Each format defines its row in its own file.
struct PaletteFormat {
    FormatInfo info;
    // Whether a file that starts so is of this format, by content alone; null for a format
    // only written, as are the reading operations below.
    bool (*matches)(const FileStart& start);
    // What `matches` asks of a file, for the message when a named format does not fit:
    // "JASC-PAL at its start".
    std::string_view looksLike;
    // Whether a file named as this format may be read as it, where that is more than
    // `matches` asks (a colour table without its trailer); null for `matches` alone.
    bool (*fits)(const FileStart& start);
    // The streaming pass of 256 entries (runPass), for the desktop program's formats only;
    // null for the others.
    std::unique_ptr<PaletteReader> (*openSource)(const std::filesystem::path&);
    // With `syncFolder` off, the destination's folder is left for the caller to sync.
    std::unique_ptr<PaletteWriter> (*openDestination)(const std::filesystem::path&,
                                                      const PassOptions& options);
    // The whole palette (the command line): tolerant of the forms found in the wild,
    // throwing ConversionError that names the file and the line or offset.
    PaletteColours (*readPalette)(PaletteInput& input);
    // The bytes of a file holding `colours`.
    std::string (*writePalette)(const PaletteColours& colours, const WriteOptions& options);
    // Always 256 colours: a shorter palette is filled up with black.
    bool fixedSize;
    // The most colours a file of it holds; a longer palette is refused before it is written.
    std::size_t mostColours;
    // Whether a text that `matches` refuses is this format's but for a line or two (a colour
    // with a typo in a list of colours): then it is read as this format, named or not, and
    // the reader's failure names the line. Null for a format told by more than its lines.
    bool (*nearly)(const FileStart& start);
};

// The whole-palette operations of a row.
struct WholePalette {
    bool (*matches)(const FileStart& start);
    std::string_view looksLike;
    bool (*fits)(const FileStart& start);
    PaletteColours (*read)(PaletteInput& input);
    std::string (*write)(const PaletteColours& colours, const WriteOptions& options);
    bool fixedSize;
    std::size_t mostColours = maxPaletteColours;
    bool (*nearly)(const FileStart& start) = nullptr;
};

// The colours of the formats that are a table of 256 entries, whatever the palette holds.
inline constexpr std::size_t tableColours = 256;

// Such a table's 768 bytes of red-green-blue triplets (raw, ACT): the palette's colours, then
// black.
inline std::string colourTableBytes(const PaletteColours& colours) {
    std::string bytes(3 * tableColours, '\0');
    for (std::size_t i = 0; i < colours.size() && i < tableColours; ++i) {
        bytes[3 * i] = static_cast<char>(colours[i].red);
        bytes[3 * i + 1] = static_cast<char>(colours[i].green);
        bytes[3 * i + 2] = static_cast<char>(colours[i].blue);
    }
    return bytes;
}

// A format of the desktop program, whose source is also read by Reader and whose
// destination is written by Writer for the streaming pass; both are constructed from the
// file's path (the writer also from the pass's options).
template <typename Reader, typename Writer>
constexpr PaletteFormat makePaletteFormat(FormatInfo info, WholePalette whole) {
    return {info,
            whole.matches,
            whole.looksLike,
            whole.fits,
            [](const std::filesystem::path& path) -> std::unique_ptr<PaletteReader> {
                return std::make_unique<Reader>(path);
            },
            [](const std::filesystem::path& path,
               const PassOptions& options) -> std::unique_ptr<PaletteWriter> {
                return std::make_unique<Writer>(path, options);
            },
            whole.read,
            whole.write,
            whole.fixedSize,
            whole.mostColours,
            whole.nearly};
}

// A format of the command line only.
constexpr PaletteFormat makePaletteFormat(FormatInfo info, WholePalette whole) {
    return {info,       whole.matches, whole.looksLike, whole.fits,        nullptr,     nullptr,
            whole.read, whole.write,   whole.fixedSize, whole.mostColours, whole.nearly};
}

// A format only written, for people and web pages rather than for palette programs: never
// told by content, never read.
constexpr PaletteFormat makeWrittenFormat(FormatInfo info,
                                          std::string (*write)(const PaletteColours& colours,
                                                               const WriteOptions& options)) {
    return {info,    nullptr, {},    nullptr,           nullptr, nullptr,
            nullptr, write,   false, maxPaletteColours, nullptr};
}

// The row of `tag`.
const PaletteFormat& paletteFormat(FormatTag tag);

} // namespace tintmill
