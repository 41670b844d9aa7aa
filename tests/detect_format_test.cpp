// Telling a file's format by its content, on palettes that other programs wrote (read from
// where they are kept, never copied) and on the edge cases of each rule.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tintmill {
namespace {

using test::ScratchFolder;
namespace fs = std::filesystem;
using namespace std::string_literals;

// The files are read where TINTMILL_REAL_PALETTES points. An unset variable gives an empty path,
// and the test is skipped.
TEST(DetectFormat, TellsRealPalettesApart) {
    const char* folderSetting = std::getenv("TINTMILL_REAL_PALETTES");
    const fs::path folder = folderSetting ? folderSetting : "";
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "the real palettes are not here (TINTMILL_REAL_PALETTES=\""
                     << folder.string() << "\")";
    // nullopt means that no format fits; README.md checks that a text file is not taken for a
    // palette.
    const std::pair<const char*, std::optional<FormatTag>> expected[] = {
        {"jasc16_crlf_gbagfx_pokepinballrs.pal", FormatTag::JASC},
        {"jasc16_lf_pokefirered.pal", FormatTag::JASC},
        {"jasc256_bom_trailing-spaces_lf_cyotek-colorpicker.pal", FormatTag::JASC},
        {"jasc256_crlf_grafx2_db16_programmers-palettes.pal", FormatTag::JASC},
        {"jasc8_mixed-eol_no-final-newline_porytiles.pal", FormatTag::JASC},
        {"riff16_colorpalettecodable_arne-v20-16.pal", FormatTag::MS},
        {"riff256_bad-riff-size_psc-brickball.pal", FormatTag::MS},
        {"riff256_datasize1032_trailing4_originlab-rainbow.pal", FormatTag::MS},
        {"raw768_quake_slade.pal", FormatTag::SC},
        {"raw768_6bit_tscameo_openra-ra2.pal", FormatTag::SC},
        // Colour tables: a sensible trailer makes one; a broken one leaves a raw palette.
        {"act771_truncated-trailer_programmers-palettes.act", FormatTag::SC},
        {"act772_213col_space-invaders-8086.act", FormatTag::ACT},
        {"ase64_rgb-global_lospec-resurrect-64_asetoaco.ase", FormatTag::ASE},
        {"ase7_mixed-rgb-cmyk-lab-gray-spot_hex-test_ase-util.ase", FormatTag::ASE},
        {"aco6_v1v2-rgb-names-8bim-trailer_photoshop_adobe-color-swatch.aco", FormatTag::ACO},
        {"README.md", std::nullopt},
    };
    for (const auto& [name, tag] : expected) {
        SCOPED_TRACE(name);
        // ASSERT stops at the missing file's name rather than reporting a detection failure.
        ASSERT_TRUE(fs::exists(folder / name));
        EXPECT_EQ(detectPaletteFormat({folder / name, std::nullopt}), tag);
    }
}

TEST(DetectFormat, EachRuleAtItsEdges) {
    // A 768-byte binary block that later cases trim, extend or prefix to probe the size rule.
    const std::string raw(768, '\x11');
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<FormatTag> tag;
    };
    // The s suffix keeps the embedded NULs; a plain literal would end at the first one.
    const Case cases[] = {
        {"RIFF form PAL", "RIFF\x10\x04\0\0PAL data"s, FormatTag::MS},
        {"RIFF of another form", "RIFF\x10\x04\0\0WAVEfmt " + raw, std::nullopt},
        {"RIFF cut short", "RIFF\0\0\0\0PAL"s, std::nullopt},
        {"JASC-PAL", "JASC-PAL\r\n", FormatTag::JASC},
        {"JASC-PAL after a byte-order mark", "\xEF\xBB\xBFJASC-PAL\n", FormatTag::JASC},
        {"JASC-PAL in lower case", "jasc-pal\r\n0100\r\n", FormatTag::JASC},
        {"768 bytes of text", std::string(767, 'x') + "\n", std::nullopt},
        {"768 bytes of text, one line", std::string(768, 'x'), FormatTag::SC},
        {"768 bytes of UTF-16 text",
         "\xFF\xFE" +
             [] {
                 std::string lines;
                 // Each "\n\0"s is 2 bytes, so 383 of them make 766, and with the 2-byte mark the
                 // file is 768 bytes of UTF-16 line breaks.
                 for (int i = 0; i < 383; ++i)
                     lines += "\n\0"s;
                 return lines;
             }(),
         std::nullopt},
        {"768 bytes after a UTF-16 mark, no text", "\xFF\xFE" + raw.substr(2), FormatTag::SC},
        {"767 bytes", raw.substr(1), std::nullopt},
        {"768 bytes", raw, FormatTag::SC},
        {"772 bytes", raw + "abcd", FormatTag::SC},
        {"773 bytes", raw + "abcde", std::nullopt},
        {"768 bytes that start like JASC-PAL", "JASC-PAL" + raw.substr(8), FormatTag::JASC},
        {"Paint.NET's header, then a note past the start",
         ";paint.net Palette File\r\n;Description: " + std::string(1100, 'x') + "\r\nFF010203\r\n",
         FormatTag::TXT},
        {"notes after \";\" and colours", "; notes\n010203\nFF040506\n", FormatTag::TXT},
        {"notes after \";\" and colours after \"#\"", "; notes\n#010203\n", FormatTag::HEX},
        {"notes after \"//\" and eight digits", "// notes\nFF010203\n", FormatTag::HEX},
        {"eight digits alone", "FF010203\n", FormatTag::HEX},
        {"a title, then colours", "Title\n010203\n", FormatTag::HEX},
        {"two titles", "Title\nTitle\n010203\n", std::nullopt},
        {"a title after a colour", "010203\nTitle\n", std::nullopt},
        {"seven digits after notes", "; notes\n0102030\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    // One file, p.pal, is overwritten for each case.
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(folder / "p.pal", c.bytes);
        EXPECT_EQ(detectPaletteFormat({folder / "p.pal", std::nullopt}), c.tag);
    }
    // A file that cannot be opened throws, and its message names the file without its folder.
    EXPECT_EQ(test::failureOf([&] {
                  detectPaletteFormat({folder / "missing.pal", std::nullopt});
              }),
              "cannot open missing.pal: No such file or directory");
}

} // namespace
} // namespace tintmill
