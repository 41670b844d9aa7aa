// The palette preview: what a file holds, told by its content, and what a conversion would
// read from it, compared with what the conversion itself does. Reading stays bounded, and
// only regular files are ever opened.
#include "support/palette_files.h"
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

std::vector<PaletteEntry> firstColours(const test::Palette& palette, std::size_t count) {
    return {palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(count)};
}

// A RIFF palette of `count` colours whose "data" chunk follows `before`, as other programs
// write them (Windows' own writer puts nothing before it).
std::string riffOf(const test::Palette& palette, int count, const std::string& before = "") {
    std::string data = "\x00\x03"s + char(count & 0xff) + char(count >> 8);
    for (int i = 0; i < count; ++i)
        data += {char(palette[i].red), char(palette[i].green), char(palette[i].blue), '\0'};
    const auto le32 = [](std::size_t n) {
        return std::string{char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff),
                           char(n >> 24)};
    };
    const std::string body = "PAL " + before + "data" + le32(data.size()) + data;
    return "RIFF" + le32(body.size()) + body;
}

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
    for (int i = 0; i < 255; ++i)
        text += "9 9 9" + std::string(i == 0 ? 0 : 55, ' ') + "\r\n";
    const std::size_t firstLineEnd = text.find("\r\n", test::jascHeader.size());
    text.insert(firstLineEnd, previewReadLimit - 9 - text.size(), ' ');
    return text + "200 200 200\r\n";
}

TEST(PalettePreview, ToldByContent) {
    const auto palette = test::samplePalette();
    const auto first = [&palette](std::size_t count) { return firstColours(palette, count); };
    const std::string raw = test::rawBytes(palette);
    const std::string vga = test::vgaBytes(palette);
    std::vector<PaletteEntry> vgaAsRaw;
    for (std::size_t i = 0; i < vga.size(); i += 3)
        vgaAsRaw.push_back({static_cast<unsigned char>(vga[i]),
                            static_cast<unsigned char>(vga[i + 1]),
                            static_cast<unsigned char>(vga[i + 2])});
    std::string gplWithLongComments = "GIMP Palette\n";
    while (gplWithLongComments.size() <= previewReadLimit)
        gplWithLongComments += "# " + std::string(100, '-') + "\n";
    gplWithLongComments += "1 2 3\n";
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
        {"GIMP palette of 32", test::gplText(first(32), "Sample"),
         "GIMP palette, 32 colours (tintmill-convert converts it)", first(32)},
        {"colour table of 16", test::actBytes(first(16)),
         "ACT palette, 16 colours (tintmill-convert converts it)", first(16)},
        {"raw with a colour table's trailer", raw + "\0\x10\xff\xff"s,
         "ACT palette, 16 colours (tintmill-convert converts it)", first(16)},
        {"hex list of 8", test::hexText(first(8)),
         "Hex palette, 8 colours (tintmill-convert converts it)", first(8)},
        {"6-bit VGA", vga,
         "768 bytes of RGB, none above 63: perhaps a VGA palette (tintmill-convert converts it)",
         vgaAsRaw},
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
        // Beyond the bytes the preview reads, where what follows could change the reading.
        {"JASC-PAL with a megabyte in its first entry",
         test::jascHeader + std::string(1 << 20, '1'),
         "JASC-PAL over 16 KB, too long to preview",
         {}},
        {"JASC-PAL with a megabyte in its first entry",
         test::jascHeader + std::string(1 << 20, '1'),
         "JASC-PAL over 16 KB, too long to preview",
         {}},
        {"JASC-PAL cut in its last entry",
         jascCutInItsLastEntry(),
         "JASC-PAL over 16 KB, too long to preview",
         {}},
        {"GIMP palette with its colour beyond 16 KB",
         gplWithLongComments,
         "GIMP palette over 16 KB, too long to preview",
         {}},
        {"RIFF with its data beyond 16 KB",
         riffOf(palette, 2, "LIST" + std::string{0, 0x40, 0, 0} + std::string(0x4000, 'x')),
         "RIFF palette over 16 KB, too long to preview",
         {}},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(folder / "p.pal", c.bytes);
        const auto preview = previewPalette(folder / "p.pal");
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->caption, c.caption);
        EXPECT_EQ(preview->colours, c.colours);
    }
}

TEST(PalettePreview, NothingForAFolderOrAMissingFile) {
    ScratchFolder folder;
    fs::create_directory(folder / "sub.pal");
    EXPECT_FALSE(previewPalette(folder / "sub.pal"));
    EXPECT_FALSE(previewPalette(folder / "missing.pal"));
}

TEST(PalettePreview, RealPalettesShowTheirOwnCount) {
    const char* folderSetting = std::getenv("TINTMILL_REAL_PALETTES");
    const fs::path folder = folderSetting ? folderSetting : "";
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "the real palettes are not here (TINTMILL_REAL_PALETTES=\""
                     << folder.string() << "\")";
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
         "768 bytes of RGB, none above 63: perhaps a VGA palette (tintmill-convert converts it)"},
        {"act772_213col_space-invaders-8086.act",
         "ACT palette, 213 colours (tintmill-convert converts it)"},
        {"act772_48col_transp0_iconworkshop_colorpalettecodable.act",
         "ACT palette, 48 colours (tintmill-convert converts it)"},
        {"ase64_rgb-global_lospec-resurrect-64_asetoaco.ase",
         "ASE palette, 64 colours (tintmill-convert converts it)"},
        {"aco6_v1v2-rgb-names-8bim-trailer_photoshop_adobe-color-swatch.aco",
         "ACO palette, 6 colours (tintmill-convert converts it)"},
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
        for (const FormatTag type : test::desktopTags) {
            SCOPED_TRACE(std::string(formatTagText(type)) + " from \"" + bytes.substr(0, 12) +
                         "\"");
            test::writeFile(folder / "in.pal", bytes);
            const FormatTag destType = type == FormatTag::SC ? FormatTag::MS : FormatTag::SC;
            fs::remove(folder / "out.pal");
            const std::string failure = test::failureOf(
                [&] { runPass(folder / "in.pal", type, folder / "out.pal", destType); });

            const ConversionPreview preview = previewConversion(folder / "in.pal", type);
            if (failure != "no failure") {
                EXPECT_EQ(preview.failure, failure);
                EXPECT_TRUE(preview.colours.empty());
                continue;
            }
            EXPECT_EQ(preview.failure, "");
            ASSERT_EQ(preview.colours.size(), 256u);
            std::string read;
            for (const PaletteEntry& e : preview.colours)
                read += {char(e.red), char(e.green), char(e.blue)};
            const std::string out = test::readFile(folder / "out.pal");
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
    test::writeFile(folder / "long.pal", test::jascHeader + std::string(previewReadLimit, '1'));
    std::vector<std::pair<fs::path, FormatTag>> cases;
    for (const FormatTag type : test::desktopTags) {
        cases.emplace_back(folder / "sub.pal", type);
        cases.emplace_back(folder / "missing.pal", type);
    }
    for (const auto& c : cases) {
        // Named, not bound: clang 14 cannot capture structured bindings in the lambda.
        const fs::path& path = c.first;
        const FormatTag type = c.second;
        SCOPED_TRACE(path.filename().string() + " as " + std::string(formatTagText(type)));
        const std::string failure =
            test::failureOf([&] { runPass(path, type, folder / "out.pal", test::otherTag(type)); });
        EXPECT_NE(failure, "no failure");
        EXPECT_EQ(previewConversion(path, type).failure, failure);
    }
    // A text source is read only up to the limit; the binary readers stop by themselves.
    EXPECT_EQ(previewConversion(folder / "long.pal", FormatTag::JASC).failure,
              "long.pal is over 16 KB, too long to preview");
    EXPECT_EQ(previewConversion(folder / "long.pal", FormatTag::SC).colours.size(), 256u);
}

#ifdef __linux__
// Bytes this process has read so far, by any means.
std::uint64_t bytesReadByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

TEST(PalettePreview, ReadsAFewKilobytesAtMost) {
    ScratchFolder folder;
    const std::string big = test::jascText(test::samplePalette()) + std::string(8 << 20, ' ');
    test::writeFile(folder / "big.pal", big);
    test::writeFile(folder / "zeros.pal", std::string(8 << 20, '\0'));
    for (const char* name : {"big.pal", "zeros.pal"}) {
        SCOPED_TRACE(name);
        const std::uint64_t before = bytesReadByThisProcess();
        ASSERT_TRUE(previewPalette(folder / name));
        previewConversion(folder / name, FormatTag::JASC);
        previewConversion(folder / name, FormatTag::MS);
        previewConversion(folder / name, FormatTag::SC);
        // The preview's 16 KB, the readers' buffers, and /proc itself.
        EXPECT_LT(bytesReadByThisProcess() - before, 64u * 1024);
    }
}

TEST(PalettePreview, NeverOpensAFifoOrAFolder) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo.pal").c_str(), 0600), 0);
    fs::create_directory(folder / "sub.pal");
    {
        const test::OpenWatch watch(folder / "fifo.pal");
        const auto preview = previewPalette(folder / "fifo.pal");
        ASSERT_TRUE(preview);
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
    fs::directory_iterator{folder / "sub.pal"};
    EXPECT_TRUE(watch.opened());
}
#endif

} // namespace
} // namespace tintmill
