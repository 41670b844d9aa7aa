// The command line's conversion: a whole palette of 1 to 65535 colours, read by tolerant
// readers that take the forms found in the wild, and written with its number of colours kept
// wherever the destination's format records one.
#pragma once

#include "tintmill/formats.h"
#include "tintmill/operations.h"
#include "tintmill/types.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tintmill {

struct ReadResult {
    FormatTag format;
    PaletteColours colours;
    // What the source holds beside the colours, as far as its format keeps it: names and
    // alpha, where given, one for each colour.
    PaletteExtras extras;
    // Told by content as raw, though every value is at most 63: it may be a 6-bit VGA
    // palette, which content alone cannot tell apart.
    bool mayBeVga = false;
    // Sentences the user should know of the reading, each naming the source (colours out
    // of gamut, an ambiguous reading chosen).
    std::vector<std::string> notes;
};

class PaletteInput;
class SourceStart;
struct FileStart;

// A source opened once, to tell its format by content and then read it.
class OpenedSource {
public:
    // Opens the source, which must outlive the reader; throws ConversionError when it cannot
    // be opened or is no regular file.
    explicit OpenedSource(const PaletteSource& source);
    ~OpenedSource();
    OpenedSource(const OpenedSource&) = delete;
    OpenedSource& operator=(const OpenedSource&) = delete;

    // As detectPaletteFormat(); before read().
    std::optional<FormatTag> detectedFormat(bool* mayBeVga = nullptr);
    // Why content tells no format, once detectedFormat() has found none: what the source
    // is instead ("p.bin is no palette file: 40 bytes, beginning ...").
    std::string whyNoFormat();
    // What the source is, where its first bytes tell and it is no palette: "a JPEG picture",
    // "a zip archive", "a KDE colour scheme"; before read().
    std::optional<std::string> kind();
    // As readPalette(); once.
    ReadResult read(std::optional<FormatTag> from);

private:
    // The start of the source, as content tests see it; before the palette is read.
    const FileStart& fileStart();

    std::filesystem::path m_path;
    std::unique_ptr<PaletteInput> m_input;
    std::unique_ptr<SourceStart> m_start;
};

// The format `source`'s content shows: the first row of the format table whose content
// test it passes. Nothing when none fits. Throws ConversionError.
std::optional<FormatTag> detectPaletteFormat(const PaletteSource& source, bool* mayBeVga = nullptr);

// As OpenedSource::kind(), for a source opened for it. Throws ConversionError.
std::optional<std::string> sourceKind(const PaletteSource& source);

// Reads the palette in `from`, or in the format its content shows when nothing. A named
// format is checked first: content that does not look like it is refused with a message
// that says what it looks like. Throws ConversionError naming the file (and the line or
// offset), and nothing else.
ReadResult readPalette(const PaletteSource& source, std::optional<FormatTag> from);

// Why a `to` file cannot hold `count` colours of `source` (its name as messages show it):
// "many.gpl holds 300 colours, more than a raw file holds (256); jasc, riff, gpl, txt and hex
// hold them all". Nothing when it can.
std::optional<std::string> whyNotHeld(std::string_view source, std::size_t count, FormatTag to);

// Why a `to` file makes `count` colours of `source` (its name as messages show it) opaque,
// when some are not and it holds no alpha: "p.gpl has 2 colours that are not opaque; a raw
// file holds no alpha, so they are written opaque". Nothing when it keeps them.
std::optional<std::string> whyMadeOpaque(std::string_view source, const PaletteExtras& extras,
                                         std::size_t count, FormatTag to);

// The bytes of a `to` file holding `colours`. `name` is the palette's name, for the formats
// that keep one. Throws ConversionError when `to` cannot hold them all (see whyNotHeld).
std::string paletteBytes(const PaletteColours& colours, FormatTag to, const WriteOptions& options);
inline std::string paletteBytes(const PaletteColours& colours, FormatTag to,
                                std::string_view name) {
    return paletteBytes(colours, to, WriteOptions{.name = name});
}

// How many colours a `to` file holding `count` colours shows: 256 for the formats of fixed
// size, which are filled up with black; `count` for the others.
std::size_t coloursWritten(FormatTag to, std::size_t count);

// How convertPalette() makes its destination's bytes, beyond the formats.
struct ConversionOptions {
    std::string_view name;               // the palette's name, for the formats that keep one
    unsigned cellSize = defaultCellSize; // see WriteOptions
    unsigned columns = 0;                // see WriteOptions
    // Told the source's format once it is known (named, or told by content: then with
    // whether it may be a VGA palette, see ReadResult), before the palette is read: the
    // caller's own checks, which refuse the conversion by throwing ConversionError.
    std::function<void(FormatTag from, bool mayBeVga)> formatKnown = nullptr;
    // Given the palette once it is read, before it is checked and written: the caller's
    // operations on it (tintmill/operations.h), which may throw ConversionError.
    std::function<void(Palette& palette)> edit = nullptr;
    // Told each sentence the user should know of the reading and the writing, in order, as
    // it arises, so that what was said before a failure is not lost; when null, the
    // sentences are gathered in the result's notes.
    std::function<void(const std::string&)> note = nullptr;
};

// A palette converted: the destination's bytes and what came of it.
struct ConvertedPalette {
    FormatTag from;
    std::size_t coloursRead = 0;
    std::size_t coloursWritten = 0; // more than coloursRead when filled up with black
    bool mayBeVga = false;          // see ReadResult
    std::string bytes;
    std::vector<std::string> notes; // without ConversionOptions::note: see there
};

// A whole conversion: opens `source` once, tells its format by content unless `from` names
// it (checking that it fits), reads it, checks once that a `to` file holds it (see
// whyNotHeld), and makes the bytes of that file, with what the source holds beside its
// colours wherever `to` keeps it; colours that are not opaque, written into a format without
// alpha, are made opaque and said so in a note. Throws ConversionError naming the source
// (and the line or offset), and nothing else. Writing the bytes is replaceFile's
// (tintmill/output.h), or the caller's.
ConvertedPalette convertPalette(const PaletteSource& source, std::optional<FormatTag> from,
                                FormatTag to, const ConversionOptions& options = {});

} // namespace tintmill
