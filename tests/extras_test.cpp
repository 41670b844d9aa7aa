// What a palette holds beside its colours (colour names, the palette's name, columns, alpha)
// carried across formats: kept wherever both ends hold it, and alpha that is dropped said.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tintmill {
namespace {

// A GIMP palette, written by hand, with a name, columns and a colour name of each UTF-8
// length: one, two, three and four bytes.
const std::string namedGimpPalette = "GIMP Palette\n"
                                     "Name: Tango icons\n"
                                     "Columns: 3\n"
                                     "#\n"
                                     "252 233  79\tButter\n"
                                     "237 212   0\tCrème\n"
                                     " 52 101 164\tSky €\n"
                                     "  0   0   0\tNight 😀\n";

// The names in file order, one for each UTF-8 length. Every read of this palette, whether direct
// or after a trip through another format, must give exactly these strings, so a multi-byte name
// that is cut or re-encoded shows up as a mismatch.
const std::vector<std::string> gimpNames{"Butter", "Crème", "Sky €", "Night 😀"};

// `bytes` read as `format`, from memory, as a file of that name.
ReadResult readBytes(const std::string& bytes, FormatTag format) {
    // The path is "p" followed by the format's own extension, so the reader sees a name that
    // matches `format`. The bytes come from memory and are never written to disk.
    return readPalette({.path = "p" + std::string(formatInfo(format).extension), .bytes = bytes},
                       format);
}

// `bytes` in `from` converted to `to`, the palette named "converted" where a name is needed.
ConvertedPalette convertBytes(const std::string& bytes, FormatTag from, FormatTag to) {
    // Only `from` sets the path's extension. The "converted" name is what a writer uses when the
    // palette brings no name; the expectation on palette names further down depends on this.
    return convertPalette({.path = "p" + std::string(formatInfo(from).extension), .bytes = bytes},
                          from, to, {.name = "converted"});
}

// Goes from GPL to the `via` format and back to GPL. Colours and colour names are checked at both
// hops. The palette name and columns are checked only at the end, against the `keeps` flags of the
// `via` format.
TEST(Extras, RoundTripsKeepNamesPaletteNameAndColumnsWhereTheFormatsHoldThem) {
    const ReadResult source = readBytes(namedGimpPalette, FormatTag::GPL);
    ASSERT_EQ(source.extras.names, gimpNames);
    ASSERT_EQ(source.extras.name, "Tango icons");
    ASSERT_EQ(source.extras.columns, 3u);

    struct Case {
        FormatTag via;
    };
    // GPL is one of the `via` formats, so a GPL-to-GPL trip must keep everything too.
    for (const Case c : {Case{FormatTag::GPL}, Case{FormatTag::ASE}, Case{FormatTag::ACO}}) {
        SCOPED_TRACE(std::string(formatInfo(c.via).name));
        // Each case converts the hand-written text itself, not the parsed `source`, so every case
        // starts from the same bytes.
        const std::string middle = convertBytes(namedGimpPalette, FormatTag::GPL, c.via).bytes;
        const ReadResult between = readBytes(middle, c.via);
        EXPECT_EQ(between.colours, source.colours);
        EXPECT_EQ(between.extras.names, gimpNames);

        const std::string back = convertBytes(middle, c.via, FormatTag::GPL).bytes;
        const ReadResult again = readBytes(back, FormatTag::GPL);
        EXPECT_EQ(again.colours, source.colours);
        EXPECT_EQ(again.extras.names, gimpNames);
        const FormatKeeps& keeps = formatInfo(c.via).keeps;
        // A `via` format that keeps palette names carries "Tango icons" through. Otherwise the
        // name is lost, and the GIMP writer falls back to the "converted" name passed in
        // `convertBytes`.
        EXPECT_EQ(again.extras.name, keeps.paletteName ? "Tango icons" : "converted");
        // When the `via` format drops the column count of 3, the GIMP file written on the way back
        // has 16 columns.
        EXPECT_EQ(again.extras.columns, keeps.columns ? 3u : 16u);
    }
}

// ASE, then GPL, then ASE again must give byte-identical ASE. This means names written to a GIMP
// file and read back encode exactly as before.
TEST(Extras, AseNamesComeBackThroughGimp) {
    const std::string ase = convertBytes(namedGimpPalette, FormatTag::GPL, FormatTag::ASE).bytes;
    const std::string gimp = convertBytes(ase, FormatTag::ASE, FormatTag::GPL).bytes;
    const std::string aseAgain = convertBytes(gimp, FormatTag::GPL, FormatTag::ASE).bytes;
    EXPECT_EQ(aseAgain, ase);
    EXPECT_EQ(readBytes(aseAgain, FormatTag::ASE).extras.names, gimpNames);
}

TEST(Extras, AlphaIsKeptByEveryFormatThatHoldsItAndSaidWhereDropped) {
    // Alpha at its edges: transparent, barely there, nearly opaque, opaque.
    const std::string rgba = "GIMP Palette\nChannels: RGBA\n#\n"
                             "255 0 0 0\n0 255 0 1\n0 0 255 254\n255 255 255 255\n";
    // The alpha channel of the four lines above, in order. Each of these values must survive
    // unchanged, including 0 and 255.
    const std::vector<unsigned char> alpha{0, 1, 254, 255};
    const ReadResult source = readBytes(rgba, FormatTag::GPL);
    ASSERT_EQ(source.extras.alpha, alpha);

    // Each format in `test::everyRoundTripFormat` is written and read back. The `keeps.alpha` flag
    // of the target decides which outcome is expected.
    for (const FormatTag to : test::everyRoundTripFormat) {
        SCOPED_TRACE(std::string(formatInfo(to).name));
        // The `note` callback appends each message it is given, so the test can check both how
        // many notes there are and their exact text.
        std::vector<std::string> notes;
        const std::string written =
            convertPalette({.path = "p.gpl", .bytes = rgba}, FormatTag::GPL, to,
                           {.name = "converted",
                            .note = [&](const std::string& note) { notes.push_back(note); }})
                .bytes;
        const ReadResult back = readBytes(written, to);
        if (formatInfo(to).keeps.alpha) {
            EXPECT_EQ(back.extras.alpha, alpha);
            // A format that holds alpha must not report anything.
            EXPECT_TRUE(notes.empty());
        } else {
            // A format without alpha must read back with no alpha at all, not with a list of 255s.
            EXPECT_TRUE(back.extras.alpha.empty());
            // Exactly one note is expected. Its count is 3 because only the last line is opaque:
            // the alphas 0, 1 and 254 are below 255. The article is "an" for ACT, ASE and ACO and
            // "a" for every other format title.
            EXPECT_EQ(notes, std::vector<std::string>{
                                 "p.gpl has 3 colours that are not opaque; " +
                                 std::string(to == FormatTag::ACT || to == FormatTag::ASE ||
                                                     to == FormatTag::ACO
                                                 ? "an "
                                                 : "a ") +
                                 std::string(formatInfo(to).title) +
                                 " file holds no alpha, so they are written opaque"});
        }
    }
}

// Palettes built by the test helpers have no colour names and no alpha. Reading them in any
// readable format must leave both lists empty, so extras are never made up.
TEST(Extras, OpaqueUnnamedPalettesKeepNoExtras) {
    for (const FormatTag from : test::everyReadFormat) {
        SCOPED_TRACE(std::string(formatInfo(from).name));
        const ReadResult read = readBytes(test::paletteFile(from, test::samplePalette()), from);
        EXPECT_TRUE(read.extras.names.empty());
        EXPECT_TRUE(read.extras.alpha.empty());
    }
}

} // namespace
} // namespace tintmill
