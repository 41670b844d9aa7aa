// The six directed conversions, byte for byte, and what the pass does with sources that are
// longer or shorter than a palette.
#include "support/palette_files.h"
#include "tintmill/pass.h"

#include <gtest/gtest.h>

namespace tintmill {
namespace {

using test::Palette;
using test::ScratchFolder;

using test::paletteFile;

// One ordered pair of formats, the parameter each DirectedConversion instance runs with.
struct Direction {
    FormatTag from;
    FormatTag to;
};

// googletest finds this overload by argument-dependent lookup and uses it to print a failing
// parameter as "X to Y" rather than as raw bytes.
void PrintTo(const Direction& d, std::ostream* os) {
    *os << formatTagText(d.from) << " to " << formatTagText(d.to);
}

class DirectedConversion : public ::testing::TestWithParam<Direction> {};

// The source is compared with its own reference encoding again after the pass, so the pass must
// only read it. The folder listing must hold exactly the two files, so the pass may leave no
// temporary file behind.
TEST_P(DirectedConversion, WritesExactlyTheSamePaletteInTheOtherFormat) {
    const auto [from, to] = GetParam();
    const Palette palette = test::samplePalette();
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", paletteFile(from, palette));

    runPass(folder / "in.pal", from, folder / "out.pal", to);

    EXPECT_EQ(test::readFile(folder / "out.pal"), paletteFile(to, palette));
    EXPECT_EQ(test::readFile(folder / "in.pal"), paletteFile(from, palette));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.pal", "out.pal"}));
}

// Every ordered pair of different formats in the table.
std::vector<Direction> allDirections() {
    std::vector<Direction> directions;
    // With n formats this yields n·(n−1) pairs; the six directed conversions named at the top mean
    // three formats.
    for (const FormatTag from : desktopFormats()) {
        for (const FormatTag to : desktopFormats()) {
            // Equal pairs are left out because a pass between equal types does nothing, as
            // EqualTypesTouchNothing checks.
            if (from != to)
                directions.push_back({from, to});
        }
    }
    return directions;
}

// googletest accepts only letters, digits and underscores in generated names, and each name must
// be unique. So formatTagText must give such characters, and a name such as "<from>To<to>" differs
// for each pair.
INSTANTIATE_TEST_SUITE_P(EveryPair, DirectedConversion, ::testing::ValuesIn(allDirections()),
                         [](const auto& info) {
                             return std::string(formatTagText(info.param.from)) + "To" +
                                    std::string(formatTagText(info.param.to));
                         });

TEST(Conversion, WritesHandCheckedBytes) {
    ScratchFolder folder;
    // Entries 0 and 1 are (255,128,0) and (1,2,3); the rest are black.
    std::string raw(768, '\0');
    // The count of 6 is needed because the literal holds a NUL at its third byte; without it, only
    // two bytes would be copied.
    raw.replace(0, 6, "\xff\x80\x00\x01\x02\x03", 6);
    test::writeFile(folder / "in.raw", raw);

    runPass(folder / "in.raw", FormatTag::SC, folder / "out.jasc", FormatTag::JASC);
    runPass(folder / "in.raw", FormatTag::SC, folder / "out.riff", FormatTag::MS);

    const std::string jasc = test::readFile(folder / "out.jasc");
    // The 46 bytes are the 21-byte header, then "255 128 0\r\n" (11), "1 2 3\r\n" (7) and the
    // first black line (7).
    EXPECT_EQ(jasc.substr(0, 46), "JASC-PAL\r\n0100\r\n256\r\n255 128 0\r\n1 2 3\r\n0 0 0\r\n");
    // That is 21 + 11 + 7 + 254 × 7 = 1817 bytes: entries 2 to 255 are each "0 0 0\r\n".
    EXPECT_EQ(jasc.size(), 21u + 11u + 7u + 254u * 7u);
    EXPECT_TRUE(jasc.ends_with("0 0 0\r\n"));

    const std::string riff = test::readFile(folder / "out.riff");
    // 24 bytes of header plus 256 entries of 4 bytes.
    ASSERT_EQ(riff.size(), 1048u);
    // The explicit length 24 keeps the embedded NULs. The sizes are little-endian: 0x410 = 1040 =
    // 1048 − 8, and 0x404 = 1028 = 4 + 256 × 4.
    const std::string header("RIFF\x10\x04\0\0PAL data\x04\x04\0\0\0\x03\0\x01", 24);
    EXPECT_EQ(riff.substr(0, 24), header);
    // Each entry is red, green, blue, then a fourth byte written as 0.
    EXPECT_EQ(riff.substr(24, 8), std::string("\xff\x80\x00\x00\x01\x02\x03\x00", 8));
}

TEST(Conversion, RoundTripsThroughEitherFormatReproduceTheRawBytes) {
    std::string raw;
    for (int i = 0; i < 768; ++i)
        raw += static_cast<char>((i * 101 + 7) % 256);
    for (const FormatTag via : {FormatTag::MS, FormatTag::JASC}) {
        SCOPED_TRACE(std::string(formatTagText(via)));
        ScratchFolder folder;
        test::writeFile(folder / "a.pal", raw);
        runPass(folder / "a.pal", FormatTag::SC, folder / "b.pal", via);
        runPass(folder / "b.pal", via, folder / "c.pal", FormatTag::SC);
        EXPECT_EQ(test::readFile(folder / "c.pal"), raw);
    }
}

TEST(Conversion, EqualTypesTouchNothing) {
    for (const FormatTag tag : test::desktopTags) {
        SCOPED_TRACE(std::string(formatTagText(tag)));
        ScratchFolder folder;
        // Neither a missing source nor an existing destination matters: nothing is opened.
        test::writeFile(folder / "existing.pal", "keep me");
        // runPass must neither throw for the missing source nor create or change the destination.
        runPass(folder / "missing.pal", tag, folder / "new.pal", tag);
        runPass(folder / "missing.pal", tag, folder / "existing.pal", tag);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"existing.pal"});
        EXPECT_EQ(test::readFile(folder / "existing.pal"), "keep me");
    }
}

TEST(Conversion, ExtraSourceDataIsIgnored) {
    const Palette palette = test::samplePalette();
    struct Case {
        const char* name;
        FormatTag tag;
        std::string bytes;
    };
    const Case cases[] = {
        {"raw with a trailer", FormatTag::SC, test::rawBytes(palette) + "TRAILER"},
        {"RIFF with a trailing chunk", FormatTag::MS, test::riffBytes(palette) + "LIST\0\0\0\0"},
        {"JASC with more lines", FormatTag::JASC,
         test::jascText(palette) + "not a colour\r\n1 2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        test::writeFile(folder / "in.pal", c.bytes);
        // The pass converts to a different type, so the trailer must be dropped on reading rather
        // than copied.
        const FormatTag to = test::otherTag(c.tag);
        runPass(folder / "in.pal", c.tag, folder / "out.pal", to);
        EXPECT_EQ(test::readFile(folder / "out.pal"), paletteFile(to, palette));
    }
}

TEST(Conversion, RiffReaderTakesFixedOffsetsAndIgnoresTheHeader) {
    const Palette palette = test::samplePalette();
    std::string riff = test::riffBytes(palette);
    // The replacement text is exactly 24 characters, so every entry keeps its offset.
    riff.replace(0, 24, "not a RIFF header at all");
    // The fourth byte of entry k is at 24 + 4k + 3, so this visits 27, 31, … 1047 and fills every
    // flags byte.
    for (std::size_t flags = 27; flags < riff.size(); flags += 4)
        riff[flags] = '\x7f';
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", riff);

    runPass(folder / "in.pal", FormatTag::MS, folder / "raw.pal", FormatTag::SC);
    runPass(folder / "in.pal", FormatTag::MS, folder / "riff.pal", FormatTag::JASC);
    // JASC text has no flags, so the RIFF written from it must have zero flags even though the
    // first RIFF had 0x7f.
    runPass(folder / "riff.pal", FormatTag::JASC, folder / "again.pal", FormatTag::MS);

    EXPECT_EQ(test::readFile(folder / "raw.pal"), test::rawBytes(palette));
    // Flags are never carried over: every fourth byte of a written RIFF palette is 0.
    EXPECT_EQ(test::readFile(folder / "again.pal"), test::riffBytes(palette));
}

TEST(Conversion, BinarySourcesJustLongEnoughConvert) {
    // Raw needs all 768 bytes; RIFF needs up to the blue of entry 255, not its flags byte.
    for (const auto& [tag, size] :
         {std::pair{FormatTag::SC, 768}, std::pair{FormatTag::MS, 1047}}) {
        SCOPED_TRACE(std::string(formatTagText(tag)));
        ScratchFolder folder;
        test::writeFile(folder / "in.pal", std::string(size, '\x11'));
        runPass(folder / "in.pal", tag, folder / "out.pal", FormatTag::JASC);
        // 0x11 is 17, so every entry, and the last in particular, reads "17 17 17".
        EXPECT_TRUE(test::readFile(folder / "out.pal").ends_with("\r\n17 17 17\r\n"));
    }
}

} // namespace
} // namespace tintmill
