// The palette preview: what a file holds, told by its content, and what a conversion would
// read from it, compared with what the conversion itself does. Reading stays bounded, and
// only regular files are ever opened.
#include "support/palette_files.h"
#include "support/png_files.h"
#include "tintmill/preview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#ifdef __linux__
#include "support/open_watch.h"

#include <sys/stat.h>
#endif

namespace tintmill {
namespace {

using test::ScratchFolder;
namespace fs = std::filesystem;
using namespace std::string_literals;

// Copies the first `count` colours of the sample palette as the expected list for a file that
// holds only those; a count above the palette's size would read past its end.
std::vector<PaletteEntry> firstColours(const test::Palette& palette, std::size_t count) {
    return {palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(count)};
}

// A RIFF palette of `count` colours whose "data" chunk follows `before`, as other programs
// write them (Windows' own writer puts nothing before it).
std::string riffOf(const test::Palette& palette, int count, const std::string& before = "") {
    // The data starts with two fixed bytes and then the colour count as a little-endian 16-bit
    // number: 16 gives the bytes 0x10 0x00, and 256 gives 0x00 0x01.
    std::string data = "\x00\x03"s + char(count & 0xff) + char(count >> 8);
    // Each colour takes four bytes: red, green, blue and a zero. So 16 colours make 4 + 64 = 68
    // bytes of data.
    for (int i = 0; i < count; ++i)
        data += {char(palette[i].red), char(palette[i].green), char(palette[i].blue), '\0'};
    // Writes n as four little-endian bytes; 68 becomes 0x44 0x00 0x00 0x00.
    const auto le32 = [](std::size_t n) {
        return std::string{char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff),
                           char(n >> 24)};
    };
    // `before` sits between the form type and the data chunk. This is how the cases with a chunk
    // before the data push the colours further into the file, even past 16 KB.
    const std::string body = "PAL " + before + "data" + le32(data.size()) + data;
    // The RIFF size counts everything after its own eight bytes. For 16 colours the body is 4 + 8
    // + 68 = 80 bytes and the file is 88, the length "RIFF cut short" expects. With nothing before
    // the data, the count field sits at offset 22, where "RIFF of 0" is refused.
    return "RIFF" + le32(body.size()) + body;
}

// Writes the JASC-PAL header line, the version, the count and one "r g b" line per colour, all
// with the given line end. This lets cases try counts and line ends that test::jascText does not
// write.
std::string jascOf(const test::Palette& palette, int count, const std::string& eol) {
    std::string text = "JASC-PAL" + eol + "0100" + eol + std::to_string(count) + eol;
    for (int i = 0; i < count; ++i)
        text += std::to_string(palette[i].red) + ' ' + std::to_string(palette[i].green) + ' ' +
                std::to_string(palette[i].blue) + eol;
    return text;
}

// A JASC-PAL file of 256 colours whose last entry, "200 200 200", is cut by the preview's
// limit just before its last two digits: a reader of the first 16 KB alone would take it
// for "200 200 2".
std::string jascCutInItsLastEntry() {
    std::string text = test::jascHeader;
    // Each entry except the first carries 55 trailing spaces, so the entries fill most of the
    // limit. The first stays bare so that its end can be found and padded next.
    for (int i = 0; i < 255; ++i)
        text += "9 9 9" + std::string(i == 0 ? 0 : 55, ' ') + "\r\n";
    // Searching from the end of test::jascHeader skips the header's own line ends and lands on the
    // end of the first entry.
    const std::size_t firstLineEnd = text.find("\r\n", test::jascHeader.size());
    // Pads the first entry with trailing spaces until the text is exactly 9 bytes short of
    // previewReadLimit. The first read then ends after "200 200 2", and the last two digits and
    // the line end fall beyond it.
    text.insert(firstLineEnd, previewReadLimit - 9 - text.size(), ' ');
    return text + "200 200 200\r\n";
}

// Every case writes its bytes to the same p.pal, which is why every message names p.pal. It then
// compares the caption and the colours the preview gives. A file that is no palette still gets a
// preview, with a caption and no colours.
TEST(PalettePreview, ToldByContent) {
    const auto palette = test::samplePalette();
    const auto first = [&palette](std::size_t count) { return firstColours(palette, count); };
    const std::string raw = test::rawBytes(palette);
    const std::string vga = test::vgaBytes(palette);
    // The 6-bit file is captioned as raw RGB, so its expected colours are its own bytes taken
    // three at a time, unscaled.
    std::vector<PaletteEntry> vgaAsRaw;
    for (std::size_t i = 0; i < vga.size(); i += 3)
        vgaAsRaw.push_back({static_cast<unsigned char>(vga[i]),
                            static_cast<unsigned char>(vga[i + 1]),
                            static_cast<unsigned char>(vga[i + 2])});
    // Comment lines push the only colour past previewReadLimit, so the colour is found only if a
    // recognised GIMP palette is read on past the first read.
    std::string gplWithLongComments = "GIMP Palette\n";
    while (gplWithLongComments.size() <= previewReadLimit)
        gplWithLongComments += "# " + std::string(100, '-') + "\n";
    gplWithLongComments += "1 2 3\n";
    // Builds 4000 colours from the low bytes of i, i >> 4 and i >> 8; for example, i = 3999 gives
    // {159, 249, 15}. The GIMP case expects every one of them, far more than the 256 of the
    // formats as written.
    std::vector<PaletteEntry> many;
    for (int i = 0; i < 4000; ++i)
        many.push_back({static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 4),
                        static_cast<unsigned char>(i >> 8)});
    // A photo's header, with more than the preview reads after it.
    const std::string photoHeader =
        test::pngSignature +
        test::pngChunk("IHDR",
                       test::bigEndian32(4000) + test::bigEndian32(3000) + "\x08\x02\0\0\0"s);
    // The 40000 bytes of IDAT are filler that the caption must not need. The caption's 4000 x 3000
    // comes from the width and height in IHDR, written as big-endian 32-bit numbers.
    const std::string photo = photoHeader + test::pngChunk("IDAT", std::string(40000, 'x'));
    // Comment lines of 1002 bytes each run past previewLongReadLimit. The colour then lies beyond
    // everything the preview will read, so it gives a caption and no colours.
    std::string gplBeyondTheLimit = "GIMP Palette\n";
    while (gplBeyondTheLimit.size() <= previewLongReadLimit)
        gplBeyondTheLimit += "#" + std::string(1000, '-') + "\n";
    gplBeyondTheLimit += "1 2 3\n";
    // The expected caption and colours for each file. The colours are empty wherever the caption
    // says the file is not a palette or is too long or too large to preview.
    struct Case {
        const char* name;
        std::string bytes;
        std::string caption;
        std::vector<PaletteEntry> colours;
    };
    const Case cases[] = {
        {"raw", raw, "768 bytes of RGB", first(256)},
        {"raw with 4 bytes that are no colour table's", raw + "\xff\xff\xff\xff"s,
         "768 bytes of RGB", first(256)},
        {"RIFF as written", test::riffBytes(palette), "RIFF palette, 256 colours", first(256)},
        {"RIFF of 16", riffOf(palette, 16), "RIFF palette, 16 colours", first(16)},
        {"RIFF with a chunk before its data", riffOf(palette, 2, "LIST\x03\0\0\0abc\0"s),
         "RIFF palette, 2 colours", first(2)},
        {"JASC-PAL as written", test::jascText(palette), "JASC-PAL, 256 colours", first(256)},
        {"JASC-PAL of 16, LF, byte-order mark", "\xEF\xBB\xBF" + jascOf(palette, 16, "\n"),
         "JASC-PAL, 16 colours", first(16)},
        {"JASC-PAL of 1, CR, alpha", "JASC-PAL\r0100\r1\r0 255 11 255", "JASC-PAL, 1 colour",
         first(1)},
        {"JASC-PAL followed by a megabyte", test::jascText(palette) + std::string(1 << 20, 'x'),
         "JASC-PAL, 256 colours", first(256)},
        // The formats only the command line converts, told and read as it tells and reads them.
        {"GIMP palette of 32", test::gplText(first(32), "Sample"), "GIMP palette, 32 colours",
         first(32)},
        {"colour table of 16", test::actBytes(first(16)), "ACT palette, 16 colours", first(16)},
        {"raw with a colour table's trailer", raw + "\0\x10\xff\xff"s, "ACT palette, 16 colours",
         first(16)},
        {"hex list of 8", test::hexText(first(8)), "Hex palette, 8 colours", first(8)},
        {"6-bit VGA", vga, "768 bytes of RGB, none above 63: perhaps a VGA palette", vgaAsRaw},
        {"empty", "", "Not a palette: the file is empty", {}},
        {"a text", "hello", "Not a palette: no palette format fits its 5 bytes", {}},
        {"767 bytes", raw.substr(1), "Not a palette: no palette format fits its 767 bytes", {}},
        {"a megabyte",
         std::string(1 << 20, '\0'),
         "Not a palette: no palette format starts so",
         {}},
        // What a file that is no palette is, where its first bytes tell; and the line that
        // keeps a list of colours from being one.
        {"a JPEG picture of a megabyte",
         "\xff\xd8\xff\xe0\0\x10JFIF\0"s + std::string(1 << 20, '\x7f'),
         "Not a palette: it is a JPEG picture",
         {}},
        {"a KDE colour scheme",
         "[ColorEffects:Disabled]\nColor=56,56,56\n\n[Colors:Button]\nBackgroundNormal=49,54,59\n",
         "Not a palette: it is a KDE colour scheme",
         {}},
        {"a zip archive of no palette",
         "PK\x05\x06"s + std::string(18, '\0'),
         "Not a palette: it is a zip archive",
         {}},
        {"a hex list with a typo",
         "ff0000\nff00zz\n00ff00\n",
         "Not a palette: p.pal, line 2: \"ff00zz\" is no colour: \"z\" is no hex digit",
         {}},
        {"JASC-PAL out of range",
         test::jascHeader + "1 2 300\r\n",
         "Not a palette: p.pal, line 4: blue value \"300\" is out of range 0-255",
         {}},
        {"JASC-PAL cut short",
         test::jascHeader + "1 2 3\r\n",
         "Not a palette: p.pal, line 5: the file ends after 1 of 256 colours",
         {}},
        {"JASC-PAL with a long first line",
         test::jascHeader + std::string(2000, '1') + "\r\n",
         "Not a palette: p.pal, line 4: the line is longer than 1024 characters",
         {}},
        {"JASC-PAL of 65536",
         "JASC-PAL\r\n0100\r\n65536\r\n",
         "Not a palette: p.pal, line 3: the palette holds 65536 colours; at most 65535 can be "
         "converted",
         {}},
        {"JASC-PAL header only",
         "JASC-PAL\r\n",
         "Not a palette: p.pal, line 2: the file ends before its version line",
         {}},
        {"RIFF of 0",
         riffOf(palette, 0),
         "Not a palette: p.pal, offset 22: the palette holds no colours",
         {}},
        {"RIFF cut short",
         riffOf(palette, 16).substr(0, 40),
         "Not a palette: p.pal is 40 bytes; a RIFF palette of 16 colours is 88 bytes",
         {}},
        {"RIFF without data",
         "RIFF\4\0\0\0PAL "s,
         "Not a palette: p.pal, offset 12: the file ends before its data chunk",
         {}},
        // Over 16 KB, a palette format is read on, as far as the command line reads it.
        {"JASC-PAL with a megabyte in its first entry",
         test::jascHeader + std::string(1 << 20, '1'),
         "Not a palette: p.pal, line 4: the line is longer than 1024 characters",
         {}},
        {"JASC-PAL cut in its last entry by the first 16 KB", jascCutInItsLastEntry(),
         "JASC-PAL, 256 colours",
         [] {
             // The 255 padded entries read as 9 9 9. The last entry must come out whole as 200 200
             // 200, which shows the reading went on past the first 16 KB.
             std::vector<PaletteEntry> colours(255, {9, 9, 9});
             colours.push_back({200, 200, 200});
             return colours;
         }()},
        {"GIMP palette with its colour beyond 16 KB",
         gplWithLongComments,
         "GIMP palette, 1 colour",
         {{1, 2, 3}}},
        {"GIMP palette of 4000", test::gplText(many, "Many"), "GIMP palette, 4000 colours", many},
        {"RIFF with its data beyond 16 KB",
         riffOf(palette, 2, "LIST" + std::string{0, 0x40, 0, 0} + std::string(0x4000, 'x')),
         "RIFF palette, 2 colours", first(2)},
        // Beyond what the command line reads: the end could change the reading.
        {"GIMP palette with its colour beyond 16 MB",
         gplBeyondTheLimit,
         "GIMP palette over 16 MB, too long to preview",
         {}},
        // A picture is called one, and a photo is not decoded.
        {"PNG strip", test::indexedStrip(first(16), 4),
         "A PNG picture of 64 x 4 pixels, 16 colours", first(16)},
        {"PNG photo",
         photo,
         "A PNG picture of 4000 x 3000 pixels, too large to preview as a palette",
         {}},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(folder / "p.pal", c.bytes);
        const auto preview = previewPalette(folder / "p.pal");
        // A preview is expected for every regular file, palette or not; only a folder or a missing
        // file gives none.
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->caption, c.caption);
        EXPECT_EQ(preview->colours, c.colours);
    }
}

// The streaming pass reads the palette a file holds only from 256-colour files laid out as it
// expects; the preview says which files those are, by reading them as the pass does.
TEST(PalettePreview, SaysWhetherThePassReadsTheSamePalette) {
    const auto palette = test::samplePalette();
    // `format` is nullopt where no palette format fits. Among these cases, `passReadsTheSame` is
    // true only for JASC-PAL as written, RIFF as written and raw.
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<FormatTag> format;
        bool passReadsTheSame;
    };
    const Case cases[] = {
        {"JASC-PAL as written", test::jascText(palette), FormatTag::JASC, true},
        {"JASC-PAL of 256, LF", jascOf(palette, 256, "\n"), FormatTag::JASC, false},
        {"JASC-PAL of 16, CR LF", jascOf(palette, 16, "\r\n"), FormatTag::JASC, false},
        {"JASC-PAL of 256, byte-order mark", "\xEF\xBB\xBF" + test::jascText(palette),
         FormatTag::JASC, false},
        {"RIFF as written", test::riffBytes(palette), FormatTag::MS, true},
        {"RIFF of 16", riffOf(palette, 16), FormatTag::MS, false},
        {"RIFF of 256 with a chunk before its data", riffOf(palette, 256, "LIST\x04\0\0\0abcd"s),
         FormatTag::MS, false},
        {"raw", test::rawBytes(palette), FormatTag::SC, true},
        {"GIMP palette of 256", test::gplText(palette, "All"), FormatTag::GPL, false},
        {"no palette", "hello", std::nullopt, false},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(folder / "p.pal", c.bytes);
        const auto preview = previewPalette(folder / "p.pal");
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->format, c.format);
        EXPECT_EQ(preview->passReadsTheSame, c.passReadsTheSame);
        // What it says is what the pass does.
        if (c.passReadsTheSame) {
            const std::string failure = test::failureOf([&] {
                runPass(folder / "p.pal", *c.format, folder / "out.pal", test::otherTag(*c.format));
            });
            EXPECT_EQ(failure, "no failure");
        }
    }
}

// Unlike a file that is no palette, a folder or an absent file gives no preview at all. The
// folder's name ends in .pal, so the extension alone cannot decide.
TEST(PalettePreview, NothingForAFolderOrAMissingFile) {
    ScratchFolder folder;
    fs::create_directory(folder / "sub.pal");
    EXPECT_FALSE(previewPalette(folder / "sub.pal"));
    EXPECT_FALSE(previewPalette(folder / "missing.pal"));
}

TEST(PalettePreview, RealPalettesShowTheirOwnCount) {
    // The real palettes come from the folder named by TINTMILL_REAL_PALETTES. An unset variable
    // becomes an empty path, and an empty path or one that is no folder skips the test rather than
    // failing it.
    const char* folderSetting = std::getenv("TINTMILL_REAL_PALETTES");
    const fs::path folder = folderSetting ? folderSetting : "";
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "the real palettes are not here (TINTMILL_REAL_PALETTES=\""
                     << folder.string() << "\")";
    // Each file name describes that file's layout, line ends and quirks. The caption must carry
    // the count the preview reads from the content, including the ASE and ACO formats that no test
    // above builds.
    const std::pair<const char*, const char*> expected[] = {
        {"jasc16_crlf_gbagfx_pokepinballrs.pal", "JASC-PAL, 16 colours"},
        {"jasc16_lf_pokefirered.pal", "JASC-PAL, 16 colours"},
        {"jasc24_crlf_paintnet_colorpalettecodable.pal", "JASC-PAL, 24 colours"},
        {"jasc256_bom_trailing-spaces_lf_cyotek-colorpicker.pal", "JASC-PAL, 256 colours"},
        {"jasc256_crlf_no-final-crlf_cyotek-colorpicker-pr.pal", "JASC-PAL, 256 colours"},
        {"jasc8_mixed-eol_no-final-newline_porytiles.pal", "JASC-PAL, 8 colours"},
        {"riff16_colorpalettecodable_arne-v20-16.pal", "RIFF palette, 16 colours"},
        {"riff256_bad-riff-size_psc-brickball.pal", "RIFF palette, 256 colours"},
        {"riff256_datasize1032_trailing4_originlab-rainbow.pal", "RIFF palette, 256 colours"},
        {"raw768_quake_slade.pal", "768 bytes of RGB"},
        {"raw768_6bit_tscameo_openra-ra2.pal",
         "768 bytes of RGB, none above 63: perhaps a VGA palette"},
        {"act772_213col_space-invaders-8086.act", "ACT palette, 213 colours"},
        {"act772_48col_transp0_iconworkshop_colorpalettecodable.act", "ACT palette, 48 colours"},
        {"ase64_rgb-global_lospec-resurrect-64_asetoaco.ase", "ASE palette, 64 colours"},
        {"aco6_v1v2-rgb-names-8bim-trailer_photoshop_adobe-color-swatch.aco",
         "ACO palette, 6 colours"},
    };
    for (const auto& [name, caption] : expected) {
        SCOPED_TRACE(name);
        const auto preview = previewPalette(folder / name);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->caption, caption);
    }
}

// Whatever the source and the type, the preview holds what the conversion reads, or the
// sentence it fails with. The conversion goes to a raw palette (RIFF for a raw source),
// whose bytes are the colours read.
TEST(ConversionPreview, ReadsWhatTheConversionReads) {
    const auto palette = test::samplePalette();
    // The sources cover raw, RIFF and JASC-PAL palettes as written, an out-of-range value, a
    // 16-colour JASC-PAL with LF, a five-byte text and an empty file. Each type therefore meets
    // both readings that succeed and readings that fail.
    const std::string sources[] = {
        test::rawBytes(palette),
        test::riffBytes(palette),
        test::jascText(palette),
        test::jascHeader + "1 2 300\r\n",
        jascOf(palette, 16, "\n"),
        "short",
        "",
    };
    ScratchFolder folder;
    for (const std::string& bytes : sources) {
        // Every source is read as each type, including types that do not match its content.
        for (const FormatTag type : test::desktopTags) {
            SCOPED_TRACE(std::string(formatTagText(type)) + " from \"" + bytes.substr(0, 12) +
                         "\"");
            test::writeFile(folder / "in.pal", bytes);
            // Converts to raw, or to RIFF when the source type is raw, so the destination type
            // never equals the source type.
            const FormatTag destType = type == FormatTag::SC ? FormatTag::MS : FormatTag::SC;
            // Each pass starts with no out.pal left over from the previous one.
            fs::remove(folder / "out.pal");
            const std::string failure = test::failureOf(
                [&] { runPass(folder / "in.pal", type, folder / "out.pal", destType); });

            const ConversionPreview preview = previewConversion(folder / "in.pal", type);
            // Where the pass fails, the preview must carry its message word for word and no
            // colours.
            if (failure != "no failure") {
                EXPECT_EQ(preview.failure, failure);
                EXPECT_TRUE(preview.colours.empty());
                continue;
            }
            EXPECT_EQ(preview.failure, "");
            // Every conversion that succeeds is expected to read exactly 256 colours.
            ASSERT_EQ(preview.colours.size(), 256u);
            std::string read;
            for (const PaletteEntry& e : preview.colours)
                read += {char(e.red), char(e.green), char(e.blue)};
            const std::string out = test::readFile(folder / "out.pal");
            // A raw output is compared byte for byte. A RIFF output is turned back into raw bytes:
            // its colours start at offset 24 (12 bytes of RIFF header and form type, 8 of data
            // chunk header, 4 of version and count) and lie four bytes apart, so colour 1 sits at
            // 28 to 30.
            EXPECT_EQ(read, destType == FormatTag::SC ? out : test::rawBytes([&] {
                          test::Palette back{};
                          for (std::size_t i = 0; i < 256; ++i)
                              back[i] = {static_cast<unsigned char>(out[24 + 4 * i]),
                                         static_cast<unsigned char>(out[25 + 4 * i]),
                                         static_cast<unsigned char>(out[26 + 4 * i])};
                          return back;
                      }()));
        }
    }
}

TEST(ConversionPreview, SourcesThatCannotBeRead) {
    ScratchFolder folder;
    fs::create_directory(folder / "sub.pal");
    // The pass's reader stops by itself, whatever the length of the file.
    test::writeFile(folder / "long.pal", test::jascHeader + std::string(previewReadLimit, '1'));
    // A megabyte of spaces where the first colour should be, which also has to fail when read as
    // JASC-PAL.
    test::writeFile(folder / "spaces.pal", test::jascHeader + std::string(1 << 20, ' '));
    std::vector<std::pair<fs::path, FormatTag>> cases;
    // Every type meets both the folder and the missing file.
    for (const FormatTag type : test::desktopTags) {
        cases.emplace_back(folder / "sub.pal", type);
        cases.emplace_back(folder / "missing.pal", type);
    }
    cases.emplace_back(folder / "long.pal", FormatTag::JASC);
    cases.emplace_back(folder / "spaces.pal", FormatTag::JASC);
    for (const auto& c : cases) {
        // Named, not bound: clang 14 cannot capture structured bindings in the lambda.
        const fs::path& path = c.first;
        const FormatTag type = c.second;
        SCOPED_TRACE(path.filename().string() + " as " + std::string(formatTagText(type)));
        const std::string failure =
            test::failureOf([&] { runPass(path, type, folder / "out.pal", test::otherTag(type)); });
        // Each case must fail in the pass, and the conversion preview must fail with the very same
        // message.
        EXPECT_NE(failure, "no failure");
        EXPECT_EQ(previewConversion(path, type).failure, failure);
    }
    // Read as raw, the long file is not refused: the conversion preview returns 256 colours for
    // it.
    EXPECT_EQ(previewConversion(folder / "long.pal", FormatTag::SC).colours.size(), 256u);
}

#ifdef __linux__
// Bytes this process has read so far, by any means.
std::uint64_t bytesReadByThisProcess() {
    // rchar in /proc/self/io counts the bytes returned by read-type calls, whether or not they
    // came from the page cache. It therefore measures what was read, not what reached the disk.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

// A file that shows no palette format is read no further than its first 16 KB, and one that
// does no further than the command line would read it; the pass's readers stop by themselves.
TEST(PalettePreview, ReadsBoundedAmounts) {
    ScratchFolder folder;
    const std::string jasc = test::jascText(test::samplePalette());
    // 8 MB of spaces after a valid JASC-PAL, under previewLongReadLimit. The preview may read the
    // whole file once, but not twice.
    test::writeFile(folder / "big.pal", jasc + std::string(8 << 20, ' '));
    // 24 MB goes past previewLongReadLimit. The bound allows the long read plus one first read of
    // previewReadLimit, not the whole file.
    test::writeFile(folder / "huge.pal", jasc + std::string(24 << 20, ' '));
    // Zeros fit no palette format, so only the first read of at most 16 KB may happen, within the
    // slack.
    test::writeFile(folder / "zeros.pal", std::string(8 << 20, '\0'));
    // The preview's reads, the readers' buffers, and /proc itself.
    constexpr std::uint64_t slack = 64 * 1024;
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"big.pal", (8 << 20) + jasc.size() + slack},
        {"huge.pal", previewLongReadLimit + previewReadLimit + slack},
        {"zeros.pal", slack},
    };
    // `most` bounds previewPalette alone; the three conversion previews below get only the slack.
    for (const auto& [name, most] : cases) {
        SCOPED_TRACE(name);
        std::uint64_t before = bytesReadByThisProcess();
        ASSERT_TRUE(previewPalette(folder / name));
        EXPECT_LT(bytesReadByThisProcess() - before, most);
        before = bytesReadByThisProcess();
        // All three conversion previews together must stay within the slack, far below each file's
        // size, so none may read the trailing megabytes.
        previewConversion(folder / name, FormatTag::JASC);
        previewConversion(folder / name, FormatTag::MS);
        previewConversion(folder / name, FormatTag::SC);
        EXPECT_LT(bytesReadByThisProcess() - before, slack);
    }
}

TEST(PalettePreview, NeverOpensAFifoOrAFolder) {
    ScratchFolder folder;
    // A FIFO is used because opening one for reading blocks until a writer appears. A preview that
    // opened it would hang here instead of failing.
    ASSERT_EQ(::mkfifo((folder / "fifo.pal").c_str(), 0600), 0);
    fs::create_directory(folder / "sub.pal");
    {
        // Each block has its own watch on its own path, so an open of one path is never counted
        // for the other.
        const test::OpenWatch watch(folder / "fifo.pal");
        const auto preview = previewPalette(folder / "fifo.pal");
        ASSERT_TRUE(preview);
        // A FIFO still gets a preview, with this caption, whereas the folder below gets none.
        EXPECT_EQ(preview->caption, "Not a palette: not a regular file");
        for (const FormatTag type : test::desktopTags)
            EXPECT_EQ(previewConversion(folder / "fifo.pal", type).failure,
                      "fifo.pal is not a regular file");
        EXPECT_FALSE(watch.opened());
    }
    {
        const test::OpenWatch watch(folder / "sub.pal");
        EXPECT_FALSE(previewPalette(folder / "sub.pal"));
        for (const FormatTag type : test::desktopTags)
            EXPECT_EQ(previewConversion(folder / "sub.pal", type).failure,
                      "sub.pal is a folder, not a palette file");
        EXPECT_FALSE(watch.opened());
    }
    // The watch itself sees an open.
    const test::OpenWatch watch(folder / "sub.pal");
    // Listing the folder opens it, so the watch must report an open here. Without this check, the
    // false results above could come from a watch that sees nothing.
    fs::directory_iterator{folder / "sub.pal"};
    EXPECT_TRUE(watch.opened());
}
#endif

} // namespace
} // namespace tintmill
