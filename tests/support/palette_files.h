// Test helpers: a scratch folder per test and palette files built byte by byte, independently
// of the code under test.
#pragma once

#include "support/png_files.h"
#include "support/zip_files.h"
#include "tintmill/output.h"
#include "tintmill/palette.h"
#include "tintmill/pass.h"
#include "tintmill/text_paths.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tintmill::test {

using Palette = std::array<PaletteEntry, 256>;

// The formats of the streaming pass.
inline const std::span<const FormatTag> desktopTags = desktopFormats();

// A tag other than `tag`, for a conversion that must run rather than do nothing.
constexpr FormatTag otherTag(FormatTag tag) {
    return tag == FormatTag::SC ? FormatTag::MS : FormatTag::SC;
}

// `source` converted into `dest` in `to` as tintmill-convert converts a file: the library's
// whole conversion (the palette named after `dest`), then the file replaced.
ConvertedPalette convertFile(const std::filesystem::path& source, std::optional<FormatTag> from,
                             const std::filesystem::path& dest, FormatTag to);

// Whether the tests run under Wine, whose system libraries differ from Windows' in places (its
// XmlLite takes some documents that are not well formed).
bool underWine();

// The message of the ConversionError that `run` throws, or "no failure".
std::string failureOf(const std::function<void()>& run);

// A palette whose entries differ in every channel, so a swapped or shifted channel shows.
Palette samplePalette();

std::string rawBytes(const Palette& palette);
std::string riffBytes(const Palette& palette);
std::string jascText(const Palette& palette);

// The three header lines of a JASC-PAL file, as written.
inline const std::string jascHeader = "JASC-PAL\r\n0100\r\n256\r\n";

// `count` JASC-PAL entry lines "9 9 9", to pad a file out to 256 colours.
std::string fillerLines(int count);

// The newer formats, as GIMP, Adobe's colour tables and Lospec's lists have them: a GIMP
// palette named `name` with entries "Index N", an ACT of 772 bytes, hex lines in lower case.
std::string gplText(std::span<const PaletteEntry> colours, const std::string& name);
std::string actBytes(std::span<const PaletteEntry> colours);
std::string hexText(std::span<const PaletteEntry> colours);
// Paint.NET's palette as Lospec gives it: its notes, then "FFrrggbb" lines, CR LF.
std::string txtText(std::span<const PaletteEntry> colours, const std::string& name);
// Adobe's swatches as Lospec and Photoshop write them: ASE global RGB colours named "#rrggbb"
// (each channel the float v/255), and ACO version-1 and version-2 sections of RGB colours
// (each channel v*257) with the same names.
std::string aseBytes(std::span<const PaletteEntry> colours);
std::string acoBytes(std::span<const PaletteEntry> colours);
// Sketch's palette as 1.4 writes it: objects of red, green, blue and alpha, each v/255 in the
// fewest digits that read back as it, opaque.
std::string sketchText(std::span<const PaletteEntry> colours);
// LibreOffice's colour table in today's namespaces, and Scribus's colour set named `name`,
// each colour named "#rrggbb" (which reads as no name), one a line.
std::string socText(std::span<const PaletteEntry> colours);
std::string scribusText(std::span<const PaletteEntry> colours, const std::string& name);
// 6-bit VGA values, rounded to the nearest: v*63/255 when written, v*255/63 when read.
std::string vgaBytes(const Palette& palette);
unsigned char sixBits(unsigned char value);
unsigned char eightBits(unsigned char sixBitValue);
// What a file of format `to` holds of `colours`: filled up to the format's size, and
// rounded to 6 bits and back for VGA.
PaletteColours heldBy(FormatTag to, PaletteColours colours);

// Every format of the table, and the desktop program's three (the streaming pass's).
inline const std::span<const FormatTag> everyFormat = allFormats();
// Every format that is read (all but those only written), in the table's order.
inline const std::span<const FormatTag> everyReadFormat = readableFormats();
// Every format that is both written and read, so that what is written can be read back, in
// the table's order: all but those only read and those only written.
inline const std::vector<FormatTag> everyRoundTripFormat = [] {
    std::vector<FormatTag> tags;
    for (const FormatTag tag : writableFormats()) {
        if (isReadable(tag))
            tags.push_back(tag);
    }
    return tags;
}();
// Every format that is only written (the swatch sheet, CSS), in the table's order.
inline const std::vector<FormatTag> everyWriteOnlyFormat = [] {
    std::vector<FormatTag> tags;
    for (const FormatTag tag : writableFormats()) {
        if (!isReadable(tag))
            tags.push_back(tag);
    }
    return tags;
}();

// The palette as a file of the format `tag`, built here byte by byte: each format's sample
// data. Throws std::logic_error for a format that has none yet.
std::string paletteFile(FormatTag tag, const Palette& palette);

// The colours 255 128 0 and 1 2 3 as each written format writes them, under the name "out";
// checked by hand. The HTML sheet's without the rules of its style sheet (see
// withoutStyleRules): how those look is seen in a browser, not compared by hand.
std::string writtenFormOfTwo(FormatTag tag);

// An HTML page with what stands between <style> and </style> left out.
std::string withoutStyleRules(const std::string& page);

// The 24 header bytes every written RIFF palette starts with.
std::string riffHeader();

// Names of everything in `folder`, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// A new empty folder, removed with the object. In programs that link
// support/working_folder.cpp it is also the working folder while it lives, so that the paths
// it hands out are short, as a user would type them, and messages show them as given.
class ScratchFolder {
public:
    // Makes every scratch folder made from now on the working folder while it lives.
    static void becomeWorkingFolders();

    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The full path.
    const std::filesystem::path& path() const { return m_path; }
    // `name` in this folder: relative while it is the working folder, else the full path.
    std::filesystem::path operator/(const std::string& name) const;
    std::vector<std::string> names() const { return namesIn(m_path); }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous; // the working folder before
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace tintmill::test
