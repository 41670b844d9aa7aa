/*
 * Builds by hand, for the tests, the bytes of a sample palette file in each readable format, and
 * holds the exact bytes expected when the two colours {255,128,0} and {1,2,3}, with no names, are
 * written as "out" in each format. paletteFile feeds a 256-entry sample Palette to the per-format
 * builders, and heldBy predicts which colours a format keeps once written. The file-system helpers
 * make scratch folders that remove themselves, read and write whole files, list folders, and turn
 * a ConversionError into its message. Every ScratchFolder shares one flag: after
 * becomeWorkingFolders(), each new folder also becomes the process's working folder, and its
 * operator/ then yields bare relative names.
 */
#include "support/palette_files.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tintmill::test {

// The blue channel steps by 37, which is odd, so across the 256 entries it takes each value 0 to
// 255 exactly once. Entry 1, for example, is (1, 254, 48).
Palette samplePalette() {
    Palette palette;
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                      static_cast<unsigned char>((i * 37 + 11) % 256)};
    }
    return palette;
}

// Three bytes per entry, in order, with no header and no count.
std::string rawBytes(const Palette& palette) {
    std::string bytes;
    for (const auto& e : palette) {
        bytes += static_cast<char>(e.red);
        bytes += static_cast<char>(e.green);
        bytes += static_cast<char>(e.blue);
    }
    return bytes;
}

// These 24 bytes are fixed and are not computed from the palette, so riffBytes puts the same
// header in front of any palette.
std::string riffHeader() {
    const unsigned char header[] = {0x52, 0x49, 0x46, 0x46, 0x10, 0x04, 0x00, 0x00,
                                    0x50, 0x41, 0x4C, 0x20, 0x64, 0x61, 0x74, 0x61,
                                    0x04, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01};
    return std::string(std::begin(header), std::end(header));
}

// Each entry takes four bytes: red, green, blue, then a zero byte.
std::string riffBytes(const Palette& palette) {
    std::string bytes = riffHeader();
    for (const auto& e : palette) {
        bytes += static_cast<char>(e.red);
        bytes += static_cast<char>(e.green);
        bytes += static_cast<char>(e.blue);
        bytes += '\0';
    }
    return bytes;
}

// Each line is the seven bytes "9 9 9" plus CRLF; a count of 0 gives an empty string.
std::string fillerLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "9 9 9\r\n";
    return lines;
}

// jascHeader comes first, then one decimal triple per line with CRLF endings: (255,128,0) becomes
// "255 128 0\r\n".
std::string jascText(const Palette& palette) {
    std::string text = jascHeader;
    for (const auto& e : palette) {
        text += std::to_string(e.red) + ' ' + std::to_string(e.green) + ' ' +
                std::to_string(e.blue) + "\r\n";
    }
    return text;
}

// Each channel is right-aligned in a field of three, followed by a tab and "Index i": colour 1 =
// (1,2,3) becomes "  1   2   3\tIndex 1".
std::string gplText(std::span<const PaletteEntry> colours, const std::string& name) {
    std::string text = "GIMP Palette\nName: " + name + "\nColumns: 16\n#\n";
    char line[64];
    for (std::size_t i = 0; i < colours.size(); ++i) {
        std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %zu\n", colours[i].red,
                      colours[i].green, colours[i].blue, i);
        text += line;
    }
    return text;
}

// Six lowercase hex digits per line; the 16-byte buffer holds the seven characters plus the
// terminating zero.
std::string hexText(std::span<const PaletteEntry> colours) {
    std::string text;
    char line[16];
    for (const auto& e : colours) {
        std::snprintf(line, sizeof line, "%02x%02x%02x\n", e.red, e.green, e.blue);
        text += line;
    }
    return text;
}

// The header states the colour count, and each colour is "FF" followed by lowercase hex:
// (255,128,0) becomes FFff8000.
std::string txtText(std::span<const PaletteEntry> colours, const std::string& name) {
    std::string text = ";paint.net Palette File\r\n;Palette Name: " + name +
                       "\r\n;Colors: " + std::to_string(colours.size()) + "\r\n";
    char line[16];
    for (const auto& e : colours) {
        std::snprintf(line, sizeof line, "FF%02x%02x%02x\r\n", e.red, e.green, e.blue);
        text += line;
    }
    return text;
}

// Alpha is always written as 1. An empty span still gives a well-formed, empty "colors" array.
std::string sketchText(std::span<const PaletteEntry> colours) {
    // Each value v/255 in the fewest digits that read back as the same double.
    const auto unit = [](unsigned char value) {
        char digits[32];
        // to_chars with no precision gives the shortest form that reads back the same: 255 gives
        // "1", 0 gives "0", and 128 gives "0.5019607843137255".
        const auto end = std::to_chars(digits, digits + sizeof digits, value / 255.0).ptr;
        return std::string(digits, end);
    };
    std::string text =
        "{\n  \"compatibleVersion\": \"1.4\",\n  \"pluginVersion\": \"1.4\",\n  \"colors\": [";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const PaletteEntry& e = colours[i];
        text += std::string(i == 0 ? "\n" : ",\n") + "    {\"red\": " + unit(e.red) +
                ", \"green\": " + unit(e.green) + ", \"blue\": " + unit(e.blue) + ", \"alpha\": 1}";
    }
    return text + "\n  ]\n}\n";
}

// The colour bytes are padded with zeros or cut to 768, then followed by the count in two
// big-endian bytes and two 0xff bytes. Two colours give 6 colour bytes, 762 zeros, then 00 02 ff
// ff, 772 bytes in all.
std::string actBytes(std::span<const PaletteEntry> colours) {
    std::string bytes;
    for (const auto& e : colours) {
        bytes += static_cast<char>(e.red);
        bytes += static_cast<char>(e.green);
        bytes += static_cast<char>(e.blue);
    }
    bytes.resize(768, '\0');
    bytes += static_cast<char>(colours.size() >> 8);
    bytes += static_cast<char>(colours.size() & 0xff);
    bytes += "\xff\xff";
    return bytes;
}

namespace {

// Writes the low byteCount bytes of value, most significant first, and drops any higher bytes:
// value 36 with byteCount 4 gives 00 00 00 24.
void putBigEndian(std::string& out, std::uint32_t value, int byteCount) {
    for (int i = byteCount - 1; i >= 0; --i)
        out += static_cast<char>(value >> (8 * i) & 0xff);
}

// "#rrggbb" in UTF-16BE, without its terminating zero.
std::string hexName(const PaletteEntry& e) {
    // The buffer holds the seven characters and snprintf's terminating zero. Each ASCII character
    // becomes a zero byte followed by itself, 14 bytes in all.
    char name[8];
    std::snprintf(name, sizeof name, "#%02x%02x%02x", e.red, e.green, e.blue);
    std::string units;
    for (const char c : std::string_view(name, 7))
        putBigEndian(units, static_cast<unsigned char>(c), 2);
    return units;
}

} // namespace

// The header is "ASEF", a fixed four-byte word, then the block count. Each colour block's declared
// length of 36 covers the 2-byte name length, the 16-byte name with its terminator, "RGB ", the
// three 4-byte floats and the final 2-byte word: 2+16+4+12+2.
std::string aseBytes(std::span<const PaletteEntry> colours) {
    std::string bytes = "ASEF";
    putBigEndian(bytes, 0x00010000, 4);
    putBigEndian(bytes, static_cast<std::uint32_t>(colours.size()), 4);
    for (const auto& e : colours) {
        putBigEndian(bytes, 0x0001, 2); // a colour
        putBigEndian(bytes, 36, 4);
        // The name's length in UTF-16 units: seven characters plus the terminator.
        putBigEndian(bytes, 8, 2);
        bytes += hexName(e) + std::string(2, '\0') + "RGB ";
        for (const unsigned char v : {e.red, e.green, e.blue}) {
            // The value is rounded to a float, and memcpy takes its bit pattern so that it can be
            // written big-endian.
            const float value = static_cast<float>(v / 255.0);
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            putBigEndian(bytes, bits, 4);
        }
        putBigEndian(bytes, 0, 2); // global
    }
    return bytes;
}

// Writes the whole list twice, first as version 1 and then as version 2, each with its own 2-byte
// count. A version 1 entry takes 10 bytes; version 2 adds a 4-byte name length and a 16-byte
// UTF-16 name with its terminator, 30 bytes in all.
std::string acoBytes(std::span<const PaletteEntry> colours) {
    std::string bytes;
    for (const std::uint32_t version : {1u, 2u}) {
        putBigEndian(bytes, version, 2);
        putBigEndian(bytes, static_cast<std::uint32_t>(colours.size()), 2);
        for (const auto& e : colours) {
            putBigEndian(bytes, 0, 2); // RGB
            for (const unsigned char v : {e.red, e.green, e.blue})
                putBigEndian(bytes, v * 257u, 2);
            putBigEndian(bytes, 0, 2);
            if (version == 2) {
                putBigEndian(bytes, 8, 4);
                bytes += hexName(e) + std::string(2, '\0');
            }
        }
    }
    return bytes;
}

namespace {

// "#rrggbb", as XML formats name a colour without a name.
std::string hexAttribute(const PaletteEntry& e) {
    // The same lowercase form as hexName, kept in single bytes.
    char name[8];
    std::snprintf(name, sizeof name, "#%02x%02x%02x", e.red, e.green, e.blue);
    return name;
}

} // namespace

// Each colour's name and value are both its hex form, which needs no XML escaping.
std::string socText(std::span<const PaletteEntry> colours) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<ooo:color-table "
                       "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                       "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                       "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                       "xmlns:svg=\"http://www.w3.org/2000/svg\" "
                       "xmlns:ooo=\"http://openoffice.org/2004/office\">\n";
    for (const auto& e : colours)
        text += "<draw:color draw:name=\"" + hexAttribute(e) + "\" draw:color=\"" +
                hexAttribute(e) + "\"/>\n";
    return text + "</ooo:color-table>\n";
}

// Each colour's NAME and RGB attributes are both its hex form.
std::string scribusText(std::span<const PaletteEntry> colours, const std::string& name) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SCRIBUSCOLORS Name=\"" + name + "\">\n";
    for (const auto& e : colours)
        text += " <COLOR RGB=\"" + hexAttribute(e) + "\" NAME=\"" + hexAttribute(e) + "\"/>\n";
    return text + "</SCRIBUSCOLORS>\n";
}

// Rounds to the nearest step of 0..63: 128 gives 128*63/255, about 31.6, so 32, and 255 gives 63.
unsigned char sixBits(unsigned char value) {
    return static_cast<unsigned char>(std::lround(value * 63 / 255.0));
}

// lround rounds halves away from zero: 32 gives 32*255/63, about 129.5, so 130.
unsigned char eightBits(unsigned char sixBitValue) {
    return static_cast<unsigned char>(std::lround(sixBitValue * 255 / 63.0));
}

// Keeps only as many colours as coloursWritten reports for the format. For VGA, each channel goes
// through six bits and back, so 128 comes back as 130.
PaletteColours heldBy(FormatTag to, PaletteColours colours) {
    colours.resize(coloursWritten(to, colours.size()));
    if (to == FormatTag::VGA) {
        for (PaletteEntry& e : colours) {
            for (unsigned char* channel : {&e.red, &e.green, &e.blue})
                *channel = eightBits(sixBits(*channel));
        }
    }
    return colours;
}

// Three six-bit values per entry, with no header.
std::string vgaBytes(const Palette& palette) {
    std::string bytes;
    for (const auto& e : palette) {
        bytes += static_cast<char>(sixBits(e.red));
        bytes += static_cast<char>(sixBits(e.green));
        bytes += static_cast<char>(sixBits(e.blue));
    }
    return bytes;
}

// A format without its sample file or written form fails to compile, whatever the warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
std::string paletteFile(FormatTag tag, const Palette& palette) {
    // HTML and CSS reach the throw below, since they have no file to read. The GIMP, paint.net and
    // Scribus samples are all named "sample", and PNG uses a strip with defaultCellSize.
    switch (tag) {
    case FormatTag::JASC:
        return jascText(palette);
    case FormatTag::MS:
        return riffBytes(palette);
    case FormatTag::SC:
        return rawBytes(palette);
    case FormatTag::GPL:
        return gplText(palette, "sample");
    case FormatTag::ACT:
        return actBytes(palette);
    case FormatTag::HEX:
        return hexText(palette);
    case FormatTag::VGA:
        return vgaBytes(palette);
    case FormatTag::TXT:
        return txtText(palette, "sample");
    case FormatTag::ASE:
        return aseBytes(palette);
    case FormatTag::ACO:
        return acoBytes(palette);
    case FormatTag::PNG:
        return indexedStrip(palette, defaultCellSize);
    case FormatTag::SKETCH:
        return sketchText(palette);
    case FormatTag::KPL:
        return kplFile(palette);
    case FormatTag::SWATCHES:
        return swatchesFile(palette);
    case FormatTag::SBZ:
        return sbzFile(palette);
    case FormatTag::SOC:
        return socText(palette);
    case FormatTag::SCRIBUS:
        return scribusText(palette, "sample");
    case FormatTag::HTML:
    case FormatTag::CSS:
        break; // only written
    }
    throw std::logic_error("no sample file for the format " + std::string(formatTagText(tag)));
}

// The exact bytes expected from writing the two colours below with no names and the file name
// "out"; a format with no written form reaches the throw.
std::string writtenFormOfTwo(FormatTag tag) {
    using namespace std::string_literals;
    std::string table(768, '\0');
    // The s suffix makes a std::string, so the embedded zero bytes stay; a plain literal would
    // stop at the first one.
    table.replace(0, 6, "\xff\x80\0\x01\x02\x03"s);
    std::string vga(768, '\0');
    // sixBits maps 255 and 128 to 63 and 32, and maps 1, 2 and 3 to 0, 0 and 1.
    vga.replace(0, 6, "\x3f\x20\0\0\0\x01"s);
    const std::vector<PaletteEntry> two{{255, 128, 0}, {1, 2, 3}};
    switch (tag) {
    case FormatTag::JASC:
        return "JASC-PAL\r\n0100\r\n2\r\n255 128 0\r\n1 2 3\r\n";
    case FormatTag::MS:
        return "RIFF\x18\0\0\0PAL data\x0c\0\0\0\0\x03\x02\0\xff\x80\0\0\x01\x02\x03\0"s;
    case FormatTag::SC:
        return table;
    case FormatTag::GPL:
        return "GIMP Palette\nName: out\nColumns: 16\n#\n255 128   0\tIndex 0\n  1   2   3\tIndex "
               "1\n";
    case FormatTag::ACT:
        // The padded table, then the count 2 and the two trailing bytes that actBytes appends.
        return table + "\0\x02\xff\xff"s;
    case FormatTag::HEX:
        return "ff8000\n010203\n";
    case FormatTag::VGA:
        return vga;
    case FormatTag::TXT:
        return ";paint.net Palette File\r\n;Palette Name: out\r\n;Colors: 2\r\nFFff8000\r\n"
               "FF010203\r\n";
    case FormatTag::ASE:
        return "ASEF\0\x01\0\0\0\0\0\x02"
               "\0\x01\0\0\0\x24\0\x08\0#\0f\0f\0\x38\0\x30\0\x30\0\x30\0\0RGB "
               "\x3f\x80\0\0\x3f\x00\x80\x81\0\0\0\0\0\0"
               "\0\x01\0\0\0\x24\0\x08\0#\0\x30\0\x31\0\x30\0\x32\0\x30\0\x33\0\0RGB "
               "\x3b\x80\x80\x81\x3c\x00\x80\x81\x3c\x40\xc0\xc1\0\0"s;
    case FormatTag::ACO:
        return "\0\x01\0\x02"
               "\0\0\xff\xff\x80\x80\0\0\0\0"
               "\0\0\x01\x01\x02\x02\x03\x03\0\0"
               "\0\x02\0\x02"
               "\0\0\xff\xff\x80\x80\0\0\0\0\0\0\0\x08\0#\0f\0f\0\x38\0\x30\0\x30\0\x30\0\0"
               "\0\0\x01\x01\x02\x02\x03\x03\0\0\0\0\0\x08\0#\0\x30\0\x31\0\x30\0\x32\0\x30\0\x33\0\0"s;
    case FormatTag::PNG:
        // A strip with cells of 8, not defaultCellSize.
        return indexedStrip(std::vector<PaletteEntry>{{255, 128, 0}, {1, 2, 3}}, 8);
    // The numbers are the shortest forms that to_chars gives in sketchText.
    case FormatTag::SKETCH:
        return "{\n  \"compatibleVersion\": \"1.4\",\n  \"pluginVersion\": \"1.4\",\n  \"colors\": "
               "[\n"
               "    {\"red\": 1, \"green\": 0.5019607843137255, \"blue\": 0, \"alpha\": 1},\n"
               "    {\"red\": 0.00392156862745098, \"green\": 0.00784313725490196, "
               "\"blue\": 0.011764705882352941, \"alpha\": 1}\n  ]\n}\n";
    case FormatTag::KPL:
        return zipArchive(
            {{"mimetype", "krita/x-colorset"},
             {"colorset.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ColorSet version=\"2.0\" name=\"out\" comment=\"\" columns=\"16\" rows=\"1\" "
              "readonly=\"false\">\n"
              " <ColorSetEntry name=\"\" id=\"1\" spot=\"false\" bitdepth=\"U8\">\n"
              "  <RGB space=\"sRGB-elle-V2-srgbtrc.icc\" r=\"1\" g=\"0.501961\" b=\"0\"/>\n"
              "  <Position row=\"0\" column=\"0\"/>\n"
              " </ColorSetEntry>\n"
              " <ColorSetEntry name=\"\" id=\"2\" spot=\"false\" bitdepth=\"U8\">\n"
              "  <RGB space=\"sRGB-elle-V2-srgbtrc.icc\" r=\"0.00392157\" g=\"0.00784314\" "
              "b=\"0.0117647\"/>\n"
              "  <Position row=\"0\" column=\"1\"/>\n"
              " </ColorSetEntry>\n"
              "</ColorSet>\n",
              true},
             {"profiles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Profiles/>\n", true}});
    case FormatTag::SWATCHES:
        return zipArchive(
            {{"Swatches.json",
              "[{\"name\":\"out\",\"swatches\":["
              "{\"alpha\":1.0,\"brightness\":1.0,\"colorSpace\":0,\"hue\":0.08366,"
              "\"saturation\":1.0},"
              "{\"alpha\":1.0,\"brightness\":0.011765,\"colorSpace\":0,\"hue\":0.583333,"
              "\"saturation\":0.666667}]}]",
              true}});
    // SBZ is only read, so it falls through to the throw.
    case FormatTag::SBZ:
        break; // only read
    case FormatTag::SOC:
        // The builders already produce exactly the written form for these colours, so they are
        // reused here.
        return socText(two);
    case FormatTag::SCRIBUS:
        return scribusText(two, "out");
    // The <style> element is empty, in the form withoutStyleRules leaves. Opaque swatches use
    // background rather than the --colour property.
    case FormatTag::HTML:
        return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<meta name=\"color-scheme\" content=\"light dark\">\n<title>out</title>\n"
               "<style></style>\n</head>\n<body>\n<header>\n<h1>out</h1>\n<p>2 colours</p>\n"
               "</header>\n<ol>\n"
               "<li><div class=\"swatch\" style=\"background: #ff8000\"></div><div "
               "class=\"label\"><span class=\"index\">0</span> <code>#ff8000</code></div></li>\n"
               "<li><div class=\"swatch\" style=\"background: #010203\"></div><div "
               "class=\"label\"><span class=\"index\">1</span> <code>#010203</code></div></li>\n"
               "</ol>\n</body>\n</html>\n";
    case FormatTag::CSS:
        // Neither colour has a name, so both are numbered by index.
        return "/* out */\n:root {\n  --colour-0: #ff8000;\n  --colour-1: #010203;\n}\n";
    }
    throw std::logic_error("no written form for the format " + std::string(formatTagText(tag)));
}
#pragma GCC diagnostic pop

// Keeps "<style>", seven characters long, and everything from the first "</style>" on, dropping
// the rules between them. The page comes back unchanged if either tag is missing or they are out
// of order.
std::string withoutStyleRules(const std::string& page) {
    const std::size_t start = page.find("<style>");
    const std::size_t end = page.find("</style>");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return page;
    return page.substr(0, start + 7) + page.substr(end);
}

namespace {
// One flag for every ScratchFolder in the process; no shown code ever clears it.
bool scratchFoldersAreWorkingFolders = false;
}

// Only folders made after this call change the working folder; folders already made stay as they
// are.
void ScratchFolder::becomeWorkingFolders() {
    scratchFoldersAreWorkingFolders = true;
}

ScratchFolder::ScratchFolder() {
    std::random_device entropy;
    // The folder's name is built from two draws of random_device, so that folders do not meet by
    // chance.
    m_path = std::filesystem::temp_directory_path() /
             ("tintmill-test-" + std::to_string(entropy()) + std::to_string(entropy()));
    std::filesystem::create_directories(m_path);
    // The previous working folder is remembered so that the destructor can return to it.
    if (scratchFoldersAreWorkingFolders) {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_path);
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Returns only if the process is still in this folder, so a test that moved elsewhere stays
    // there. The error codes keep the destructor from throwing.
    if (!m_previous.empty() && std::filesystem::current_path(ignored) == m_path)
        std::filesystem::current_path(m_previous, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path ScratchFolder::operator/(const std::string& name) const {
    std::error_code error;
    // Inside the folder, a bare relative name is enough, so tests also go through relative paths;
    // elsewhere, the full path is returned.
    if (std::filesystem::current_path(error) == m_path)
        return name;
    return m_path / name;
}

ConvertedPalette convertFile(const std::filesystem::path& source, std::optional<FormatTag> from,
                             const std::filesystem::path& dest, FormatTag to) {
    // Reads from the path rather than from bytes, and names the palette after the destination's
    // stem: out.gpl gives "out".
    ConvertedPalette palette = convertPalette({.path = source, .bytes = std::nullopt}, from, to,
                                              {.name = utf8(dest.stem())});
    replaceFile(dest, palette.bytes, {});
    return palette;
}

bool underWine() {
#ifdef _WIN32
    // Wine's ntdll exports wine_get_version, and Windows' own does not.
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Only a ConversionError is caught; any other exception passes through to the test.
std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const ConversionError& error) {
        return error.what();
    }
    return "no failure";
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, so the result does not depend on the order in which the folder is listed; subfolders
    // are named but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode, so that line endings reach the test unchanged on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("test could not read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("test could not write " + path.string());
}

} // namespace tintmill::test
