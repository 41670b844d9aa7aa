// The command line's conversion of whole palettes: every format read and written, its
// errors with their messages, the named format checked, and the same bytes as the desktop
// program for 256 colours in its three formats.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tintmill {
namespace {

using test::ScratchFolder;
namespace fs = std::filesystem;
using namespace std::string_literals;

// A source given by path alone, with no bytes, so readPalette reads the file; a source that holds
// bytes, as with standard input further down, is read from memory instead.
PaletteSource fileSource(const fs::path& path) {
    return {path, std::nullopt};
}

// One colour as "r g b" in decimal.
std::string shown(const PaletteEntry& e) {
    return std::to_string(e.red) + ' ' + std::to_string(e.green) + ' ' + std::to_string(e.blue);
}

// "N: a, b, c" for up to four colours, "N: a, b ... z" for more.
std::string shown(const PaletteColours& colours) {
    // Up to four colours are listed whole; beyond four come the first two and the last, so 256
    // colours show as "256: 0 255 11, 1 254 48 ... 255 0 230". An empty list gives "0:".
    std::string text = std::to_string(colours.size()) + ":";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (colours.size() > 4 && i == 2) {
            text += " ... " + shown(colours.back());
            break;
        }
        text += (i == 0 ? " " : ", ") + shown(colours[i]);
    }
    return text;
}

// What reading `bytes` as p.pal gives: its colours as shown(), or the message.
std::string readOutcome(const std::string& bytes, std::optional<FormatTag> from) {
    // The file is always p.pal, so every expected message begins with that name. failureOf gives
    // "no failure" when the read throws nothing, and the message otherwise; only in the first case
    // is the outcome the colours.
    ScratchFolder folder;
    test::writeFile(folder / "p.pal", bytes);
    std::string outcome;
    const std::string failure = test::failureOf(
        [&] { outcome = shown(readPalette(fileSource(folder / "p.pal"), from).colours); });
    return failure == "no failure" ? outcome : failure;
}

// Each value becomes one byte, so a case can write 0 and 0xff among other bytes without escapes.
std::string bytesOf(std::initializer_list<int> values) {
    std::string bytes;
    for (const int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

// A RIFF palette of `colours`, with `before` as whole chunks ahead of "data", `riffSize` as
// its RIFF size field and `after` behind it.
std::string riffFile(const std::vector<PaletteEntry>& colours, const std::string& before = "",
                     std::uint32_t riffSize = 0, const std::string& after = "", int count = -1) {
    // Writes the low n bytes of v, least significant first, as RIFF stores its numbers.
    auto le = [](std::uint32_t v, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += static_cast<char>(v >> (8 * i) & 0xff);
        return out;
    };
    // The data chunk's body is the version 0x0300, then the count, then four bytes per colour:
    // red, green, blue and a flags byte of 0. The count is the colours' own unless `count` is
    // given, which lets a case claim more colours than it holds.
    std::string data = le(0x0300, 2) + le(count < 0 ? colours.size() : count, 2);
    for (const auto& e : colours)
        data += bytesOf({e.red, e.green, e.blue, 0});
    // With two colours the data chunk holds 2 + 2 + 8 = 12 bytes, so body is 4 + 8 + 12 = 24
    // bytes.
    std::string body = "PAL " + before + "data" + le(data.size(), 4) + data;
    // A riffSize of 0 means the true size of body, so the two-colour file is 8 + 24 = 32 bytes;
    // several cases below cut that file short with substr.
    return "RIFF" + le(riffSize ? riffSize : body.size(), 4) + body + after;
}

struct ReadCase {
    const char* name;
    std::optional<FormatTag> from; // nothing: told by content
    std::string bytes;
    std::string outcome; // shown() of the colours, or the message
};

// Each case runs under its name as a trace, so a failure says which case it was.
void runCases(const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readOutcome(c.bytes, c.from), c.outcome);
    }
}

// A declared count over the most fails at once, naming its number. Formats counted line by line
// fail as the 65536th colour is read, so they say "more than".
const std::string tooMany65536 = "the palette holds 65536 colours; at most 65535 can be converted";
const std::string moreThanMost =
    "the palette holds more than 65535 colours; at most 65535 can be converted";
// How a message about a file that is no palette ends.
const std::string formatsListed = "; tintmill-convert --help lists the formats it reads";

// `line` `count` times.
std::string lines(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

TEST(TolerantJasc, ReadsTheFormsFoundInTheWild) {
    const auto J = FormatTag::JASC;
    // Every form here reads the same colours. Either kind of line end works, and the last line
    // needs none; so do a byte-order mark, blanks and tabs, a fourth alpha value and an entry
    // ended by a comma. Numbers may have leading zeros, a plus sign or a fraction, which is cut
    // off: 255.9 gives 255. Lines after the declared count are not read. The 16-colour case drops
    // the first 21 bytes of the 256-colour text, its three header lines of 10, 6 and 5 bytes, and
    // reads only 16 colours.
    runCases({
        {"CR LF", J, "JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n4 5 6\r\n", "2: 1 2 3, 4 5 6"},
        {"LF", J, "JASC-PAL\n0100\n2\n1 2 3\n4 5 6\n", "2: 1 2 3, 4 5 6"},
        {"CR", J, "JASC-PAL\r0100\r2\r1 2 3\r4 5 6\r", "2: 1 2 3, 4 5 6"},
        {"mixed, no final line end", std::nullopt, "JASC-PAL\r\n0100\n2\r1 2 3\n4 5 6",
         "2: 1 2 3, 4 5 6"},
        {"byte-order mark, tabs, blanks around", std::nullopt,
         "\xEF\xBB\xBFJASC-PAL \n0100\n 2 \n 1\t2  3 \n\t4 5 6\t\n", "2: 1 2 3, 4 5 6"},
        {"another version", J, "JASC-PAL\n0200\n1\n1 2 3\n", "1: 1 2 3"},
        {"alpha column dropped", J, "JASC-PAL\n0100\n2\n1 2 3 255\n4 5 6 0\n", "2: 1 2 3, 4 5 6"},
        {"lines after the count ignored", J, "JASC-PAL\n0100\n1\n1 2 3\nnot a colour\n",
         "1: 1 2 3"},
        {"a comma ends an entry, as the desktop program reads it", J,
         "JASC-PAL\n0100\n2\n1 2 3,4 5 6\n", "2: 1 2 3, 4 5 6"},
        {"numbers as the desktop program reads them", J, "JASC-PAL\n0100\n1\n007 +8 255.9\n",
         "1: 7 8 255"},
        {"a count with its sign", J, "JASC-PAL\n0100\n+2\n1 2 3\n4 5 6\n", "2: 1 2 3, 4 5 6"},
        {"a leading blank and a header in lower case", std::nullopt,
         "\n jasc-pal\n0100\n1\n1 2 3\n", "1: 1 2 3"},
        // The desktop program's fixed skip misreads this, as intended there.
        {"16 declared, 256 lines after", J,
         "JASC-PAL\r\n0100\r\n16\r\n" + test::jascText(test::samplePalette()).substr(21),
         "16: 0 255 11, 1 254 48 ... 15 240 54"},
        {"256 colours", J, test::jascText(test::samplePalette()),
         "256: 0 255 11, 1 254 48 ... 255 0 230"},
        {"300 colours", J, "JASC-PAL\n0100\n300\n" + lines("1 2 3\n", 299) + "4 5 6\n",
         "300: 1 2 3, 1 2 3 ... 4 5 6"},
    });
}

TEST(TolerantJasc, EachErrorNamesItsLine) {
    const auto J = FormatTag::JASC;
    runCases({
        {"fewer lines than the count", J, "JASC-PAL\n0100\n3\n1 2 3\n4 5 6\n",
         "p.pal, line 6: the file ends after 2 of 3 colours"},
        {"no colours", J, "JASC-PAL\n0100\n0\n", "p.pal, line 3: the palette holds no colours"},
        {"more than the most", J, "JASC-PAL\n0100\n65536\n", "p.pal, line 3: " + tooMany65536},
        {"count no number", J, "JASC-PAL\n0100\nx\n",
         "p.pal, line 3: the colour count \"x\" is not a number"},
        {"count negative", J, "JASC-PAL\n0100\n-16\n",
         "p.pal, line 3: the colour count \"-16\" is negative"},
        {"count of a hundred digits", J, "JASC-PAL\n0100\n1" + std::string(100, '0') + "\n",
         "p.pal, line 3: the colour count \"100000000000000000000000...\" is more than 65535, "
         "the most that can be converted"},
        {"count a sign alone", J, "JASC-PAL\n0100\n+\n",
         "p.pal, line 3: the colour count \"+\" is not a number"},
        {"count missing", J, "JASC-PAL\n0100\n",
         "p.pal, line 3: the file ends before its colour count"},
        {"no version", J, "JASC-PAL\n", "p.pal, line 2: the file ends before its version line"},
        {"a value no number", J, "JASC-PAL\n0100\n1\n1 x 3\n",
         "p.pal, line 4: green value \"x\" is not a number"},
        {"a value out of range", J, "JASC-PAL\n0100\n1\n256 2 3\n",
         "p.pal, line 4: red value \"256\" is out of range 0-255"},
        {"an alpha no number", J, "JASC-PAL\n0100\n1\n1 2 3 x\n",
         "p.pal, line 4: alpha value \"x\" is not a number"},
        {"two values", J, "JASC-PAL\n0100\n1\n1 2\n",
         "p.pal, line 4: expected three numbers (red green blue), found \"1 2\""},
        {"five values", J, "JASC-PAL\n0100\n1\n1 2 3 4 5\n",
         "p.pal, line 4: expected three numbers (red green blue), found \"1 2 3 4 5\""},
        {"an empty line", J, "JASC-PAL\n0100\n2\n1 2 3\n\n4 5 6\n",
         "p.pal, line 5: expected three numbers (red green blue), found \"\""},
        {"a line too long", J, "JASC-PAL\n0100\n1\n1 2 " + std::string(2000, '0') + "3\n",
         "p.pal, line 4: the line is longer than 1024 characters"},
        {"named but not JASC-PAL", J, test::rawBytes(test::samplePalette()),
         "p.pal does not look like JASC-PAL (JASC-PAL at its start); it looks like raw"},
        {"named but empty", J, "",
         "p.pal does not look like JASC-PAL (JASC-PAL at its start); it looks like no palette "
         "format (0 bytes)"},
    });
}

TEST(TolerantRiff, WalksTheChunksAndKeepsTheCount) {
    const auto R = FormatTag::MS;
    const std::vector<PaletteEntry> two{{1, 2, 3}, {4, 5, 6}};
    // The reader walks chunk by chunk to "data". A chunk of odd size is followed by a pad byte, as
    // RIFF requires, which the walk must skip. The RIFF size field and any bytes after the data
    // chunk play no part. A file missing only the last flags byte still reads both colours, and
    // counts beyond 256 are kept.
    runCases({
        {"two colours", R, riffFile(two), "2: 1 2 3, 4 5 6"},
        {"a chunk before data, of odd size", std::nullopt, riffFile(two, "LIST\x03\0\0\0abc\0"s),
         "2: 1 2 3, 4 5 6"},
        {"a wrong RIFF size", R, riffFile(two, "", 0xCF20D1FC), "2: 1 2 3, 4 5 6"},
        {"trailing bytes", R, riffFile(two, "", 0, "SVVS"), "2: 1 2 3, 4 5 6"},
        {"the last flags byte missing", R, riffFile(two).substr(0, 31), "2: 1 2 3, 4 5 6"},
        {"256 colours as written", R, test::riffBytes(test::samplePalette()),
         "256: 0 255 11, 1 254 48 ... 255 0 230"},
        {"300 colours", R, riffFile(std::vector<PaletteEntry>(300, {7, 8, 9})),
         "300: 7 8 9, 7 8 9 ... 7 8 9"},
    });
}

TEST(TolerantRiff, EachErrorNamesItsOffset) {
    const auto R = FormatTag::MS;
    const std::vector<PaletteEntry> two{{1, 2, 3}, {4, 5, 6}};
    // Offsets count from 0: 22 is where the count sits, after RIFF, its size, PAL, data, its size
    // and the version. Where the count asks for more than the file holds, the message gives both
    // sizes: 24 + 4 * 65535 = 262164 bytes against the 32 written. In the hand-built files the
    // LIST chunk starts at offset 12 and its four bytes end at 24, where no data chunk follows.
    // Its size bytes 01 00 10 00 read as 1048577.
    runCases({
        {"no colours", R, riffFile({}), "p.pal, offset 22: the palette holds no colours"},
        {"more colours counted than held", R, riffFile(two, "", 0, "", 65535),
         "p.pal is 32 bytes; a RIFF palette of 65535 colours is 262164 bytes"},
        {"entries cut short", R, riffFile(two).substr(0, 28),
         "p.pal is 28 bytes; a RIFF palette of 2 colours is 32 bytes"},
        {"no data chunk", R, "RIFF\x0c\0\0\0PAL LIST\x04\0\0\0abcd"s,
         "p.pal, offset 24: the file ends before its data chunk"},
        {"a chunk longer than the file", R, "RIFF\x0c\0\0\0PAL LIST\xff\0\0\0abcd"s,
         "p.pal, offset 12: the file ends inside its chunk \"LIST\""},
        {"a chunk larger than any palette", R, "RIFF\x0c\0\0\0PAL LIST\x01\0\x10\0abcd"s,
         "p.pal, offset 12: its chunk \"LIST\" of 1048577 bytes is larger than any palette "
         "file's"},
        {"named but JASC-PAL", R, "JASC-PAL\r\n0100\r\n256\r\n",
         "p.pal does not look like RIFF (RIFF at its start and PAL at offset 8); it looks like "
         "JASC-PAL"},
    });
}

TEST(FixedSizeFormats, ReadTheirBytes) {
    std::string vga(768, '\0');
    vga.replace(0, 6, bytesOf({0, 63, 1, 62, 32, 31}));
    // Byte 5 is the second colour's blue, set one above the 6-bit range.
    std::string tooBright = vga;
    tooBright[5] = 64;
    const std::string raw = test::rawBytes(test::samplePalette());
    // VGA values scale up from six bits: 1 gives 4.05, so 4; 62 gives 250.95, so 251; 32 gives
    // 129.5, so 130; 31 gives 125.48, so 125. Raw and VGA take 768 to 772 bytes, so a 4-byte
    // trailer reads, but 767 or 773 bytes do not. Past 1024 bytes the message gives the size only
    // as more than 1024.
    runCases({
        {"raw", FormatTag::SC, raw, "256: 0 255 11, 1 254 48 ... 255 0 230"},
        {"raw with a trailer", std::nullopt, raw + "ADBE", "256: 0 255 11, 1 254 48 ... 255 0 230"},
        {"raw named, 767 bytes", FormatTag::SC, raw.substr(1),
         "p.pal does not look like raw (768 to 772 bytes); it looks like no palette format (767 "
         "bytes)"},
        {"raw named, 50 KB", FormatTag::SC, std::string(50000, 'x'),
         "p.pal does not look like raw (768 to 772 bytes); it looks like no palette format (more "
         "than 1024 bytes)"},
        {"raw named, a RIFF palette", FormatTag::SC, test::riffBytes(test::samplePalette()),
         "p.pal does not look like raw (768 to 772 bytes); it looks like RIFF"},
        // Each value v*255/63, rounded to the nearest.
        {"VGA", FormatTag::VGA, vga, "256: 0 255 4, 251 130 125 ... 0 0 0"},
        {"VGA value above 63", FormatTag::VGA, tooBright,
         "p.pal, offset 5: the value 64 is above 63, so this is no 6-bit VGA palette"},
        {"VGA named, 773 bytes", FormatTag::VGA, vga + "12345",
         "p.pal does not look like VGA (768 to 772 bytes); it looks like no palette format (773 "
         "bytes)"},
    });
}

TEST(ColourTables, ReadTheirCount) {
    std::string table(768, '\0');
    table.replace(0, 6, bytesOf({1, 2, 3, 4, 5, 6}));
    // The trailer is a two-byte colour count, high byte first ({0, 2} is 2), then the transparent
    // index. A count of 0, or {1, 1}, which is 257, makes it no colour table; unnamed, such a
    // 772-byte file reads as raw, all 256 colours. A 771-byte file has a trailer cut short.
    // Without a trailer only a named ACT reads as a table; told by content, the same 768 bytes are
    // raw, with the same colours.
    runCases({
        {"772 bytes, 2 colours, none transparent", std::nullopt,
         table + bytesOf({0, 2, 0xff, 0xff}), "2: 1 2 3, 4 5 6"},
        {"772 bytes, 2 colours, the first transparent", FormatTag::ACT,
         table + bytesOf({0, 2, 0, 0}), "2: 1 2 3, 4 5 6"},
        {"768 bytes named", FormatTag::ACT, table, "256: 1 2 3, 4 5 6 ... 0 0 0"},
        {"768 bytes told by content are raw", std::nullopt, table, "256: 1 2 3, 4 5 6 ... 0 0 0"},
        {"a trailer cut short", FormatTag::ACT, table + bytesOf({16, 0xff, 0xff}),
         "p.pal does not look like ACT (768 bytes, or 772 with a trailer of colour count and "
         "transparent index); it looks like raw"},
        {"a count of 0 is no colour table", FormatTag::ACT, table + bytesOf({0, 0, 0xff, 0xff}),
         "p.pal does not look like ACT (768 bytes, or 772 with a trailer of colour count and "
         "transparent index); it looks like raw"},
        {"a count above 256 is no colour table", std::nullopt, table + bytesOf({1, 1, 0xff, 0xff}),
         "256: 1 2 3, 4 5 6 ... 0 0 0"},
    });
}

TEST(GimpPalette, ReadsHeaderCommentsAndNames) {
    const auto G = FormatTag::GPL;
    runCases({
        {"as GIMP writes it", std::nullopt,
         "GIMP Palette\nName: Test\nColumns: 4\n#\n  1   2   3\tRed one\n  4   5   6\tUntitled\n",
         "2: 1 2 3, 4 5 6"},
        {"CR LF, byte-order mark, comments and blank lines", G,
         "\xEF\xBB\xBFGIMP Palette\r\n# made by hand\r\n\r\n1 2 3\r\n  # between\r\n4 5 6",
         "2: 1 2 3, 4 5 6"},
        {"no Name or Columns", G, "GIMP Palette\n255 255 255\n", "1: 255 255 255"},
        {"no colours", G, "GIMP Palette\nName: x\n", "p.pal, line 3: the palette holds no colours"},
        {"two values", G, "GIMP Palette\n1 2\n",
         "p.pal, line 2: expected red, green and blue, found \"1 2\""},
        {"a value no number", G, "GIMP Palette\n1 2 x\n",
         "p.pal, line 2: blue value \"x\" is not a number"},
        {"a value out of range", G, "GIMP Palette\n1 300 3\n",
         "p.pal, line 2: green value \"300\" is out of range 0-255"},
        {"300 colours", G, "GIMP Palette\n#\n" + lines("1 2 3\n", 300),
         "300: 1 2 3, 1 2 3 ... 1 2 3"},
        {"more than the most", G, "GIMP Palette\n#\n" + lines("1 2 3\n", 65536),
         "p.pal, line 65538: " + moreThanMost},
        {"named but JASC-PAL", G, "JASC-PAL\n0100\n1\n1 2 3\n",
         "p.pal does not look like GIMP (GIMP Palette at its start); it looks like JASC-PAL"},
    });
}

TEST(HexList, ReadsOneColourALine) {
    const auto H = FormatTag::HEX;
    // 180 white lines put the bad line at 181, well after the start of the file.
    std::string longList;
    for (int i = 0; i < 180; ++i)
        longList += "ffffff\n";
    // A leading "#" and either case are read; blank lines and blanks around a colour are skipped.
    // Counted as read, the 65536th colour fails on its own line, 65536. A named hex file of other
    // content, RIFF bytes or a word among colours, is rejected whole with the look found and its
    // size: "ffffff\nwhite\n" is 13 bytes.
    runCases({
        {"any case, # optional, CR LF, no final line end", std::nullopt,
         "ff8000\r\n#0102AB\r\n\r\n  0000ff  ", "3: 255 128 0, 1 2 171, 0 0 255"},
        {"a bad line after the start", H, longList + "xyz\n",
         "p.pal, line 181: \"xyz\" is no colour RRGGBB or RRGGBBAA"},
        {"300 colours", H, lines("010203\n", 300), "300: 1 2 3, 1 2 3 ... 1 2 3"},
        {"more than the most", H, lines("010203\n", 65536), "p.pal, line 65536: " + moreThanMost},
        {"named but RIFF", H, riffFile({{1, 2, 3}}),
         "p.pal does not look like hex (one RRGGBB a line); it looks like RIFF"},
        {"named, a word", H, "ffffff\nwhite\n",
         "p.pal does not look like hex (one RRGGBB a line); it looks like no palette format (13 "
         "bytes)"},
    });
}

TEST(HexList, ReadsATitleAndColoursOfEightDigits) {
    const auto H = FormatTag::HEX;
    // One line that is no colour may stand before the colours as a title, even after a comment
    // begun with "//" or ";"; a second such line rejects the file, here of 18 bytes. Eight digits
    // are read as the EightDigits cases settle, and seven digits are named by their count.
    runCases({
        {"a title", std::nullopt, "Sweetie 16\r\n1a1c2c\r\n#5D275D\r\n", "2: 26 28 44, 93 39 93"},
        {"a title after a comment", H, "// made by hand\nSweetie 16\n1a1c2c\n", "1: 26 28 44"},
        {"a second title", H, "Sweetie\n16\n1a1c2c\n",
         "p.pal does not look like hex (one RRGGBB a line); it looks like no palette format (18 "
         "bytes)"},
        {"eight digits, RRGGBBAA", std::nullopt, "#01020380\n0a0b0cff\n", "2: 1 2 3, 10 11 12"},
        {"eight and six digits", std::nullopt, "FF010203\n0a0b0c\n", "2: 1 2 3, 10 11 12"},
        {"eight digits after notes after \";\", named", H, "; notes\n#FF010203\n#FF0A0B0C\n",
         "2: 1 2 3, 10 11 12"},
        {"seven digits", H, "010203\n0102030\n",
         "p.pal, line 2: \"0102030\" is no colour: it has 7 digits, not 6 (RRGGBB) or 8 "
         "(RRGGBBAA)"},
    });
}

TEST(PaintNet, ReadsItsNotesAndColours) {
    const auto T = FormatTag::TXT;
    const std::string header = ";paint.net Palette File\r\n";
    runCases({
        {"CR LF, eight digits in either case", std::nullopt,
         header + ";Palette Name: Sweetie\r\n;Colors: 2\r\nFF1a1c2c\r\nff5D275D\r\n",
         "2: 26 28 44, 93 39 93"},
        {"LF, six digits, no final line end", std::nullopt, header + ";Colors: 2\n1a1c2c\n5d275d",
         "2: 26 28 44, 93 39 93"},
        {"a name of emoji and a description of HTML", std::nullopt,
         header + ";Palette Name: Caf\xC3\xA9 \xF0\x9F\x8E\xA8\r\n;Description: <a href=\"x\" "
                  "target=\"_blank\">x</a>.\r\nFF010203\r\n",
         "1: 1 2 3"},
        {"alpha dropped, whatever it is", std::nullopt, header + "00010203\r\n80040506\r\n",
         "2: 1 2 3, 4 5 6"},
        {"notes between colours and blank lines", T, "FF010203\n\n; more\n  FF040506  \n",
         "2: 1 2 3, 4 5 6"},
        {"a bad line", T, header + "FF010203\r\nFF0102\r\nred\r\n",
         "p.pal, line 4: expected a colour AARRGGBB or RRGGBB, found \"red\""},
        {"no colours", T, header + ";Colors: 0\r\n", "p.pal, line 3: the palette holds no colours"},
        {"more than the most", T, header + lines("FF010203\r\n", 65536),
         "p.pal, line 65537: " + moreThanMost},
        {"named, colours after \"#\"", T, "; notes\n#010203\n",
         "p.pal does not look like Paint.NET (\";paint.net Palette File\" at its start, or notes "
         "after \";\" and colours); it looks like hex"},
    });
}

// What reading `bytes` as p.txt tells besides its colours: its notes, one a line.
std::string notesOf(const std::string& bytes, std::optional<FormatTag> from) {
    // Notes one per line, each ending in "\n", or an empty string when there are none.
    ScratchFolder folder;
    test::writeFile(folder / "p.txt", bytes);
    std::string text;
    for (const std::string& note : readPalette(fileSource(folder / "p.txt"), from).notes)
        text += note + "\n";
    return text;
}

// A list without Paint.NET's notes shows where its alpha is by its colours, or says that it
// cannot, and which reading it took. Paint.NET's notes settle it, and a ";Colors:" line that
// disagrees is said.
TEST(EightDigits, WhereTheAlphaIsShowsOrIsSaid) {
    const std::string ambiguous = ": its colours of eight digits may be AARRGGBB or RRGGBBAA, as ";
    const std::string both = "every one begins and ends with FF";
    const std::string neither = "neither all begin nor all end with FF";
    struct Case {
        const char* name;
        std::optional<FormatTag> from;
        std::string bytes;
        std::string colours;
        std::string notes;
    };
    // Without Paint.NET's notes, eight digits are AARRGGBB when all begin with FF and not all end
    // with it, and RRGGBBAA in the opposite case: "010203FF" gives 1 2 3 and "FF0405FF" gives 255
    // 4 5. Both or neither give RRGGBBAA with a note, or AARRGGBB with a note when named
    // Paint.NET. After ";paint.net" they are AARRGGBB with no note, so "0405067F" gives 5 6 127.
    // Six digits are RRGGBB. A disagreeing ";Colors:" leaves a note and every colour is read.
    const Case cases[] = {
        {"all begin with FF", std::nullopt, "FF010203\nFF0405FF\n", "2: 1 2 3, 4 5 255", ""},
        {"all end with FF", std::nullopt, "010203FF\nFF0405FF\n", "2: 1 2 3, 255 4 5", ""},
        {"all begin and end with FF", std::nullopt, "FF0102FF\nFF0405FF\n", "2: 255 1 2, 255 4 5",
         "p.txt" + ambiguous + both + "; they are read as RRGGBBAA\n"},
        {"neither", std::nullopt, "80010203\n0405067F\n", "2: 128 1 2, 4 5 6",
         "p.txt" + ambiguous + neither + "; they are read as RRGGBBAA\n"},
        {"all begin and end with FF, named Paint.NET", FormatTag::TXT, "FF0102FF\nFF0405FF\n",
         "2: 1 2 255, 4 5 255", "p.txt" + ambiguous + both + "; they are read as AARRGGBB\n"},
        {"neither, after Paint.NET's notes", std::nullopt, ";paint.net\n80010203\n0405067F\n",
         "2: 1 2 3, 5 6 127", ""},
        {"six digits alone", std::nullopt, "FF0102\n", "1: 255 1 2", ""},
        {"a count that disagrees", std::nullopt, ";Colors: 3\r\nFF010203\r\n", "1: 1 2 3",
         "p.txt: its \";Colors:\" line says 3, but it holds 1 colours, which are all read\n"},
        {"a count that agrees", std::nullopt, ";Colors: 1\r\nFF010203\r\n", "1: 1 2 3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readOutcome(c.bytes, c.from), c.colours);
        EXPECT_EQ(notesOf(c.bytes, c.from), c.notes);
    }
}

TEST(GimpPalette, ReadsAnAlphaChannel) {
    const auto G = FormatTag::GPL;
    // With Channels: RGBA, every line needs a fourth number, an alpha within 0-255; RGB keeps
    // three. Any other channels fail on the Channels line itself. Text after the numbers, as
    // "one", is a name.
    runCases({
        {"RGBA", std::nullopt, "GIMP Palette\nChannels: RGBA\n1 2 3 255 one\n4 5 6 0\n",
         "2: 1 2 3, 4 5 6"},
        {"RGB said", G, "GIMP Palette\nName: x\nChannels: RGB\n1 2 3 one\n", "1: 1 2 3"},
        {"another channel", G, "GIMP Palette\nChannels: CMYK\n1 2 3 4\n",
         "p.pal, line 2: expected the channels RGB or RGBA, found \"CMYK\""},
        {"no alpha after RGBA", G, "GIMP Palette\nChannels: RGBA\n1 2 3\n",
         "p.pal, line 3: expected red, green, blue and alpha, found \"1 2 3\""},
        {"an alpha out of range", G, "GIMP Palette\nChannels: RGBA\n1 2 3 256\n",
         "p.pal, line 3: alpha value \"256\" is out of range 0-255"},
    });
}

// `text` made as long as a raw palette with blank lines, which every text format skips.
std::string rawSized(const std::string& text) {
    // `text` must be at most 768 bytes. Padded with newlines to exactly 768, its size alone fits a
    // raw palette, so these cases show that text is still read as text.
    return text + std::string(768 - text.size(), '\n');
}

// UTF-16 of ASCII `text` with its byte-order mark.
std::string utf16(const std::string& text, bool bigEndian) {
    // Little-endian puts each character's byte first and big-endian the zero byte first, after the
    // matching byte-order mark.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : text)
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

const std::string textNotRaw =
    "; if it holds 256 colours as bytes all the same, name it with --from raw";

TEST(TextSources, AreReadAsTextAndNeverAsRaw) {
    const std::string jasc = "JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n4 5 6\r\n";
    // A text palette at raw size still reads as its text format, even after a blank, in lower case
    // or in UTF-16. Only when named raw are its 768 bytes taken as 256 triplets: "ff0" gives 102
    // 102 48, "102" gives 49 48 50, and the newline padding at the end gives 10 10 10.
    runCases({
        {"JASC-PAL after a blank", std::nullopt, rawSized(" " + jasc), "2: 1 2 3, 4 5 6"},
        {"JASC-PAL in lower case", std::nullopt, rawSized("jasc-pal\n0100\n1\n1 2 3\n"),
         "1: 1 2 3"},
        {"GIMP after a blank line", std::nullopt, rawSized("\nGIMP Palette\n1 2 3\n"), "1: 1 2 3"},
        {"hex with comments", std::nullopt, rawSized("; made by hand\n// two\n# colours\n010203\n"),
         "1: 1 2 3"},
        {"UTF-16 JASC-PAL, little-endian", std::nullopt,
         utf16(jasc + std::string(350, '\n'), false), "2: 1 2 3, 4 5 6"},
        {"UTF-16 GIMP, big-endian", std::nullopt,
         utf16("GIMP Palette\r\nName: \xE9\r\n1 2 3\r\n", true), "1: 1 2 3"},
        {"UTF-16 hex, named", FormatTag::HEX, utf16("010203\n#0A0B0C", false),
         "2: 1 2 3, 10 11 12"},
        {"hex after a UTF-8 byte-order mark, named", FormatTag::HEX,
         "\xEF\xBB\xBF"
         "010203\n",
         "1: 1 2 3"},
        {"hex after a UTF-8 byte-order mark", std::nullopt,
         "\xEF\xBB\xBF"
         "010203\n",
         "1: 1 2 3"},
        {"a list of eight digits", std::nullopt, rawSized("ff010203\nff040506\n"),
         "2: 1 2 3, 4 5 6"},
        {"a Paint.NET list", std::nullopt,
         rawSized(";paint.net Palette File\r\n;Colors: 1\r\nFF010203\r\n"), "1: 1 2 3"},
        {"a list of eight digits, named raw", FormatTag::SC, rawSized("ff010203\nff040506\n"),
         "256: 102 102 48, 49 48 50 ... 10 10 10"},
        {"text of another size", std::nullopt, "Hello\nworld\n",
         "p.pal looks like text, but like no palette format: it begins \"Hello\"" + formatsListed},
    });
}

TEST(UnknownSources, SayWhatTheyAre) {
    // Bytes of no known kind, longer than the start detection reads.
    const std::string longer = std::string("\0\x01", 2) + std::string(5000, '\0');
    std::string zeros; // as many as a message shows
    // The message shows 24 bytes, \x00 and \x01 and these 22 zeros, each as a \x escape, then
    // "...".
    for (int i = 0; i < 22; ++i)
        zeros += "\\x00";
    // An empty file has its own message. Other binary shows its size and first bytes, printable
    // ones as they are and the rest as \x escapes. Text at raw size that no format reads ends with
    // textNotRaw, pointing to --from raw, in place of formatsListed.
    runCases({
        {"empty", std::nullopt, "", "p.pal is empty"},
        {"binary", std::nullopt, "\x01\x02\x03 abc",
         "p.pal is no palette file: 7 bytes, beginning \"\\x01\\x02\\x03 abc\"" + formatsListed},
        {"longer than its start", std::nullopt, longer,
         "p.pal is no palette file: 5002 bytes, beginning \"\\x00\\x01" + zeros + "...\"" +
             formatsListed},
        {"a raw palette that happens to be text, unnamed", std::nullopt, rawSized("x\n"),
         "p.pal looks like text, but like no palette format: it begins \"x\"" + textNotRaw},
    });
}

// What a file that is no palette is, where its first bytes tell.
TEST(UnknownSources, SayWhatKindOfFileTheyAre) {
    // Every kind of file found ends with the same pointer to --help.
    const auto is = [](const std::string& kind) {
        return "p.pal is " + kind + ", not a palette" + formatsListed;
    };
    // 88 bytes: MZ at 0, then the offset 64 written at 0x3c, then "PE\0\0" at 64, just after the
    // 62 zeros.
    std::string windowsProgram = "MZ" + std::string(62, '\0') + "PE\0\0"s + std::string(20, '\0');
    windowsProgram[0x3c] = 64;
    // Its header's offset of the PE header at the very end of the 32-bit range: no program.
    std::string farProgram = windowsProgram;
    // The four bytes at 0x3c read little-endian as 0xFFFFFFFE, far past the file's 88 bytes;
    // readPalette must end in ConversionError.
    farProgram.replace(0x3c, 4, "\xfe\xff\xff\xff");
    EXPECT_THROW(readPalette({"p.pal", farProgram}, std::nullopt), ConversionError);
    std::string bmp = "BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s + std::string(40, '\0');
    // 140 zero bytes with two-byte values set at offsets 4 and 132.
    std::string sprite(140, '\0');
    sprite.replace(4, 2, "\xe0\xa5");
    sprite.replace(132, 2, "\xfa\xf1");
    const std::string kde = "[ColorEffects:Disabled]\nColor=56,56,56\n\n[Colors:Button]\n"
                            "BackgroundNormal=49,54,59\n";
    // SVG is named with its root element and namespace, and an empty zip archive says it holds no
    // palette. A named format whose bytes are a known kind of file says what they are, not what
    // they look like. The last two cases are plain text: one starts with a compressor's signature,
    // the other with a bracketed line.
    runCases({
        {"JPEG", std::nullopt, "\xff\xd8\xff\xe0\0\x10JFIF\0"s, is("a JPEG picture")},
        {"GIF, longer than the start read", std::nullopt, "GIF89a\x01\0"s + std::string(5000, '\0'),
         is("a GIF picture")},
        {"BMP", std::nullopt, bmp, is("a BMP picture")},
        {"WebP, a RIFF file of another form", std::nullopt, "RIFF\x20\0\0\0WEBPVP8 "s,
         is("a WebP picture")},
        {"Aseprite's sprite, whose extension is ASE's", std::nullopt, sprite,
         is("an Aseprite sprite")},
        {"PDF", std::nullopt, "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", is("a PDF document")},
        {"gzip", std::nullopt, "\x1f\x8b\x08\0\0\0\0\0"s, is("a gzip-compressed file")},
        {"bzip2", std::nullopt, "BZh91AY&SY\x01\x02", is("a bzip2-compressed file")},
        {"ELF", std::nullopt,
         "\x7f"
         "ELF\x02\x01\x01\0"s,
         is("a Linux program or library (ELF)")},
        {"PE", std::nullopt, windowsProgram, is("a Windows program or library (PE)")},
        {"KDE's colour scheme", std::nullopt, kde, is("a KDE colour scheme")},
        {"KDE's colour scheme after a comment, CR LF", std::nullopt,
         "# Breeze\r\n[General]\r\nName=Breeze\r\n[Colors:View]\r\nBackgroundNormal=1,2,3\r\n",
         is("a KDE colour scheme")},
        {"INI", std::nullopt, "[General]\nName=x\n", is("an INI file of settings")},
        {"a script", std::nullopt, "#!/bin/sh\necho hello\n", is("a script")},
        {"SVG: XML, with its root", std::nullopt,
         "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>\n",
         "p.pal is an SVG picture, but no palette format: its root element is svg, in the "
         "namespace http://www.w3.org/2000/svg" +
             formatsListed},
        {"an empty zip archive", std::nullopt, "PK\x05\x06"s + std::string(18, '\0'),
         "p.pal is a zip archive that holds no palette" + formatsListed},
        {"named GIMP, a JPEG picture", FormatTag::GPL, "\xff\xd8\xff\xe0\0\x10JFIF\0"s,
         "p.pal does not look like GIMP (GIMP Palette at its start); it is a JPEG picture"},
        // Text that merely begins as a signature does is none of its kind.
        {"text beginning BZh", std::nullopt, "BZh is a word\n",
         "p.pal looks like text, but like no palette format: it begins \"BZh is a word\"" +
             formatsListed},
        {"a line of brackets, then text", std::nullopt, "[x] done\nnothing\n",
         "p.pal looks like text, but like no palette format: it begins \"[x] done\"" +
             formatsListed},
    });
}

// A list of colours with a line that is none names that line, found by content or named.
TEST(HexList, ANearMissNamesItsLine) {
    const auto H = FormatTag::HEX;
    // Run once with no format, found by content, and once named hex. Both must name the bad line
    // and say why: a letter that is no hex digit, or a count of digits other than 6 or 8.
    for (const std::optional<FormatTag> from : {std::optional<FormatTag>{}, std::optional{H}}) {
        SCOPED_TRACE(from ? "named" : "found");
        runCases({
            {"a typo", from, "ff0000\nff00zz\n00ff00\n",
             "p.pal, line 2: \"ff00zz\" is no colour: \"z\" is no hex digit"},
            {"a digit missing, after a title and a comment", from,
             "Sweetie\n; notes\n1a1c2c\n#5d275\nb13e53\n",
             "p.pal, line 4: \"#5d275\" is no colour: it has 5 digits, not 6 (RRGGBB) or 8 "
             "(RRGGBBAA)"},
            {"CR LF, the typo last", from, "ff0000\r\n00ff00\r\n00ffgg\r\n",
             "p.pal, line 3: \"00ffgg\" is no colour: \"g\" is no hex digit"},
        });
    }
    // These run unnamed only, and the message quotes the file's first line.
    runCases({
        // More typos than colours, or a line that is no word, is other text.
        {"more typos than colours", std::nullopt, "ff0000\nff00zz\nzz0000\n",
         "p.pal looks like text, but like no palette format: it begins \"ff0000\"" + formatsListed},
        {"a sentence", std::nullopt, "ff0000\nnot a colour\n",
         "p.pal looks like text, but like no palette format: it begins \"ff0000\"" + formatsListed},
    });
}

// Every format's written form, checked by hand for two colours.
TEST(WrittenForms, KeepTheCountOrFillUpWithBlack) {
    const PaletteColours two{{255, 128, 0}, {1, 2, 3}};
    // Each writable format's bytes for two colours are compared with the hand-checked form: HTML
    // after its style rules are taken out, the rest through comparableForm applied to both sides
    // alike.
    for (const FormatTag tag : writableFormats()) {
        SCOPED_TRACE(std::string(formatTagText(tag)));
        const std::string bytes = test::writtenFormOfTwo(tag);
        const std::string written = paletteBytes(two, tag, "out");
        if (tag == FormatTag::HTML) {
            EXPECT_EQ(test::withoutStyleRules(written), bytes);
            continue;
        }
        EXPECT_EQ(test::comparableForm(tag, written), test::comparableForm(tag, bytes));
        // The count a format records, or 256 where it fills up with black, is what reads back.
        if (isReadable(tag)) {
            // coloursWritten gives the count for two colours as written, and it must match what
            // reading the hand-checked bytes gives.
            EXPECT_EQ(coloursWritten(tag, 2), readPalette({"out", bytes}, tag).colours.size());
        }
    }
    // A GIMP palette's name stays one line.
    EXPECT_TRUE(paletteBytes(two, FormatTag::GPL, "a\nb").starts_with("GIMP Palette\nName: a_b\n"));
}

// 6-bit values come back as they were; 8-bit values go to the nearest 6-bit one.
TEST(WrittenForms, VgaRoundsToTheNearestValue) {
    // Red runs through every 8-bit value; entry v's red is byte 3 * v of the written file.
    PaletteColours all;
    for (unsigned v = 0; v < 256; ++v)
        all.push_back({static_cast<unsigned char>(v), 0, 0});
    const std::string written = paletteBytes(all, FormatTag::VGA, "");
    ScratchFolder folder;
    test::writeFile(folder / "p.pal", written);
    const PaletteColours back = readPalette(fileSource(folder / "p.pal"), FormatTag::VGA).colours;
    for (unsigned v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        // Writing keeps sixBits(v) and reading gives eightBits of that. Writing what was read then
        // reproduces the file, so values already rounded to 6 bits go round unchanged.
        EXPECT_EQ(static_cast<unsigned char>(written[3 * v]), test::sixBits(v));
        EXPECT_EQ(back[v].red, test::eightBits(test::sixBits(v)));
    }
    EXPECT_EQ(paletteBytes(back, FormatTag::VGA, ""), written);
}

// 256 colours in the desktop program's formats: the very bytes its pass writes.
TEST(DesktopFormats, TheSameBytesAsTheDesktopProgram) {
    const test::Palette palette = test::samplePalette();
    // Every pair of desktop formats, each with itself included. The sample's 256 colours in `from`
    // go through both rewritePalette and convertFile, and the outputs must match byte for byte,
    // 256 colours each way. Between different formats runPass must give the same bytes too.
    for (const FormatTag from : desktopFormats()) {
        for (const FormatTag to : desktopFormats()) {
            SCOPED_TRACE(std::string(formatTagText(from)) + " to " +
                         std::string(formatTagText(to)));
            ScratchFolder folder;
            test::writeFile(folder / "in.pal", test::paletteFile(from, palette));
            rewritePalette(folder / "in.pal", from, folder / "desktop.pal", to);
            const ConvertedPalette report =
                test::convertFile(folder / "in.pal", from, folder / "out.pal", to);
            EXPECT_EQ(test::readFile(folder / "out.pal"), test::readFile(folder / "desktop.pal"));
            EXPECT_EQ(report.coloursRead, 256u);
            EXPECT_EQ(report.coloursWritten, 256u);
            if (from != to) {
                runPass(folder / "in.pal", from, folder / "pass.pal", to);
                EXPECT_EQ(test::readFile(folder / "out.pal"), test::readFile(folder / "pass.pal"));
            }
        }
    }
}

TEST(ConvertPalette, ReportsPaddingAndLeavesNothingOnFailure) {
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", "JASC-PAL\n0100\n2\n1 2 3\n4 5 6\n");
    // Two colours written as raw: coloursWritten reports 256, the size of the fixed format.
    // Detection finds JASC-PAL, and mayBeVga stays false for it.
    const ConvertedPalette report =
        test::convertFile(folder / "in.pal", std::nullopt, folder / "out.pal", FormatTag::SC);
    EXPECT_EQ(report.from, FormatTag::JASC);
    EXPECT_EQ(report.coloursRead, 2u);
    EXPECT_EQ(report.coloursWritten, 256u);
    EXPECT_FALSE(report.mayBeVga);

    test::writeFile(folder / "bad.pal", "JASC-PAL\n0100\n3\n1 2 3\n");
    test::writeFile(folder / "keep.pal", "the user's file");
    EXPECT_EQ(test::failureOf([&] {
                  test::convertFile(folder / "bad.pal", std::nullopt, folder / "keep.pal",
                                    FormatTag::MS);
              }),
              "bad.pal, line 5: the file ends after 1 of 3 colours");
    EXPECT_EQ(test::readFile(folder / "keep.pal"), "the user's file");
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"bad.pal", "in.pal", "keep.pal", "out.pal"}));
}

TEST(ConvertPalette, ReadsBytesInMemoryAsAFile) {
    const std::string gpl = "GIMP Palette\n1 2 3\n";
    // A source holding its bytes; its first member is used only as the name in messages, here
    // "standard input".
    const PaletteSource input{"standard input", gpl};
    EXPECT_EQ(detectPaletteFormat(input), FormatTag::GPL);
    EXPECT_EQ(shown(readPalette(input, std::nullopt).colours), "1: 1 2 3");
    EXPECT_EQ(test::failureOf([] {
                  readPalette({"standard input", "GIMP Palette\n1 2\n"}, FormatTag::GPL);
              }),
              "standard input, line 2: expected red, green and blue, found \"1 2\"");
}

// "jasc, riff, ... and aco hold them all": the formats of the table, written and read, that
// hold `count` colours, by name and in the table's order, as a refusal ends.
std::string holdersOf(std::size_t count) {
    std::vector<std::string_view> names;
    for (const FormatTag tag : test::everyRoundTripFormat) {
        if (mostColours(tag) >= count)
            names.push_back(formatInfo(tag).name);
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first name takes no separator, the last takes " and ", and the others ", "; one name
        // alone takes "holds".
        text += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text + (names.size() == 1 ? " holds them all" : " hold them all");
}

// Palettes beyond 256 colours go through every format that holds them unchanged, told by
// content; the formats of a table of 256 refuse them, naming the formats that hold them.
TEST(LongPalettes, KeepEveryColourOrAreRefused) {
    // Two counts above 256: 1000, and the most a palette may hold. Colour i is (i >> 8, i mod 256,
    // 7i mod 256), so entry 1000 of the larger palette is 3 232 88.
    for (const std::size_t count : {std::size_t{1000}, maxPaletteColours}) {
        SCOPED_TRACE(count);
        PaletteColours colours(count);
        for (std::size_t i = 0; i < count; ++i)
            colours[i] = {static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i),
                          static_cast<unsigned char>(i * 7)};
        ScratchFolder folder;
        for (const FormatTag to : test::everyRoundTripFormat) {
            SCOPED_TRACE(std::string(formatInfo(to).name));
            // A format that holds fewer refuses in paletteBytes, its title after "an" for ACT and
            // "a" for the rest.
            if (mostColours(to) < count) {
                EXPECT_EQ(test::failureOf([&] { paletteBytes(colours, to, "p"); }),
                          "the palette holds " + std::to_string(count) + " colours, more than " +
                              (to == FormatTag::ACT ? "an " : "a ") +
                              std::string(formatInfo(to).title) + " file holds (" +
                              std::to_string(mostColours(to)) + "); " + holdersOf(count));
                continue;
            }
            // Any format that takes these counts must hold the full maximum.
            EXPECT_EQ(mostColours(to), maxPaletteColours);
            test::writeFile(folder / "p", paletteBytes(colours, to, "p"));
            // Read with no format named, so detection must find the format just written.
            const ReadResult read = readPalette(fileSource(folder / "p"), std::nullopt);
            EXPECT_EQ(read.format, to);
            // EXPECT_TRUE reports only the expression on failure, where EXPECT_EQ would print both
            // lists of colours.
            EXPECT_TRUE(read.colours == colours);
            // Into itself, byte for byte: the palette's name, where the format keeps one, too.
            test::convertFile(folder / "p", to, folder / "again", to);
            EXPECT_TRUE(test::readFile(folder / "again") == test::readFile(folder / "p"));
        }
    }
}

// A RIFF palette's sizes and count agree with the colours, up to the most a count can say.
TEST(LongPalettes, RiffSizesAgree) {
    // The most colours a palette may hold, whose count must fit the 2-byte field at offset 22: 24
    // header bytes plus 4 per colour.
    const PaletteColours most(maxPaletteColours, {1, 2, 3});
    const std::string riff = paletteBytes(most, FormatTag::MS, "p");
    // Reads `bytes` bytes at `at`, least significant first.
    const auto le = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(riff[at + i])) << 8 * i;
        return value;
    };
    EXPECT_EQ(riff.size(), 24 + 4 * maxPaletteColours);
    // The RIFF size leaves out "RIFF" and the size field itself, 8 bytes; the data size leaves out
    // the 20 bytes up to and including its own size field.
    EXPECT_EQ(le(4, 4), riff.size() - 8);    // RIFF size
    EXPECT_EQ(le(16, 4), riff.size() - 20);  // data chunk
    EXPECT_EQ(le(20, 2), 0x0300u);           // palVersion
    EXPECT_EQ(le(22, 2), maxPaletteColours); // palNumEntries
}

TEST(LongPalettes, AConversionTheDestinationCannotHoldWritesNothing) {
    ScratchFolder folder;
    // 257 colours, one more than a VGA file's 256. The refusal names the source file rather than
    // "the palette", and comes before anything is written: out.pal keeps "old" and no other file
    // appears.
    test::writeFile(folder / "many.gpl", "GIMP Palette\n" + lines("1 2 3\n", 257));
    test::writeFile(folder / "out.pal", "old");
    EXPECT_EQ(test::failureOf([&] {
                  test::convertFile(folder / "many.gpl", std::nullopt, folder / "out.pal",
                                    FormatTag::VGA);
              }),
              "many.gpl holds 257 colours, more than a VGA file holds (256); " + holdersOf(257));
    EXPECT_EQ(test::readFile(folder / "out.pal"), "old");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"many.gpl", "out.pal"}));
}

TEST(DetectPaletteFormat, SaysWhenRawMayBeVga) {
    ScratchFolder folder;
    // 0x3f is 63, the highest 6-bit value, so 768 such bytes may be VGA, and one 0x40 rules that
    // out. With a 4-byte trailer the file is still raw at 772 bytes. mayBeVga holds even though
    // "ADBE" has bytes above 63, so only the 768 colour bytes are weighed.
    const std::pair<std::string, bool> cases[] = {
        {std::string(768, '\x3f'), true},
        {std::string(767, '\x3f') + "\x40", false},
        {std::string(768, '\x3f') + "ADBE", true},
    };
    for (const auto& [bytes, vga] : cases) {
        test::writeFile(folder / "p.pal", bytes);
        // Starts at the opposite of the expected value, so the check passes only if detection sets
        // it.
        bool mayBeVga = !vga;
        EXPECT_EQ(detectPaletteFormat(fileSource(folder / "p.pal"), &mayBeVga), FormatTag::SC);
        EXPECT_EQ(mayBeVga, vga);
    }
}

} // namespace
} // namespace tintmill
