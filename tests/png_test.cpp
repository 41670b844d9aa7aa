// Palette images: the palette read from images this test makes (every colour type and bit
// depth, strips, grids, pictures, transparent cells, damaged files), and the strip written.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <optional>

namespace tintmill {
namespace {

using test::PngSpec;

// Samples of one pixel, as many as the colour type has channels.
using Pixel = std::vector<std::uint16_t>;

using test::cellStrip;

// An RGB image of `across` x `down` cells of `side` pixels, cell (i, j) holding
// colours[j * across + i].
PngSpec grid(const std::vector<PaletteEntry>& colours, std::uint32_t across, std::uint32_t side) {
    // Integer division drops a partial last row: 10 colours across 4 give down = 2, so only the
    // first 8 colours are drawn and the other 2 never appear.
    const auto down = static_cast<std::uint32_t>(colours.size()) / across;
    PngSpec spec;
    spec.width = across * side;
    spec.height = down * side;
    // Pixels are gathered in row order and only turned into samples once at the end, so every
    // pixel of one cell carries the same colour.
    std::vector<PaletteEntry> pixels;
    for (std::uint32_t y = 0; y < spec.height; ++y) {
        // The cell under a pixel is (y / side) * across + x / side; with side 3 and across 4,
        // pixel (7, 4) lies in row 1, column 2, cell 6.
        for (std::uint32_t x = 0; x < spec.width; ++x)
            pixels.push_back(colours[(y / side) * across + x / side]);
    }
    spec.samples = test::rgbSamples(pixels);
    return spec;
}

// Expected value for every grey read, which comes back as one level in all three channels.
PaletteEntry grey(unsigned char v) {
    return {v, v, v};
}

// A different colour for each n, in every channel.
PaletteEntry nth(unsigned n) {
    // The factors 7, 13 and 29 are odd, so each channel on its own takes a different value for any
    // 256 consecutive n once wrapped to a byte; nth(0) is {1, 2, 3} and nth(1) is {8, 15, 32}.
    // This keeps the 256-cell grids free of accidental repeats.
    return {static_cast<unsigned char>(n * 7 + 1), static_cast<unsigned char>(n * 13 + 2),
            static_cast<unsigned char>(n * 29 + 3)};
}

std::vector<PaletteEntry> firstColours(unsigned count) {
    std::vector<PaletteEntry> colours;
    for (unsigned n = 0; n < count; ++n)
        colours.push_back(nth(n));
    return colours;
}

// A transparent count of 0, the default, means the read must produce no note at all.
struct ReadCase {
    const char* name;
    PngSpec image;
    PaletteColours expected;
    std::size_t transparent = 0; // as the note on the reading counts them
};

// Passing the bytes in memory and no format makes the reader detect PNG itself, and puts "p.png"
// at the front of every note and failure checked below.
ReadResult readImage(const std::string& bytes) {
    return readPalette({"p.png", bytes}, std::nullopt);
}

// Each case is encoded, read and checked for its format, its colours in order, and either no note
// or exactly one note giving the transparent count out of the expected colour count.
void expectReads(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult read;
        ASSERT_NO_THROW(read = readImage(test::pngFile(c.image)));
        EXPECT_EQ(read.format, FormatTag::PNG);
        EXPECT_EQ(read.colours, c.expected);
        if (c.transparent == 0) {
            EXPECT_TRUE(read.notes.empty());
        } else {
            ASSERT_EQ(read.notes.size(), 1u);
            EXPECT_EQ(read.notes[0], "p.png: " + std::to_string(c.transparent) + " of its " +
                                         std::to_string(c.expected.size()) +
                                         " colours are transparent in the image; they are read "
                                         "as stored");
        }
    }
}

TEST(PngReading, EveryColourTypeAndBitDepth) {
    // The numbers after each colour type below are PNG's own: 0 grey, 2 RGB, 3 indexed, 4 grey
    // with alpha, 6 RGBA.
    const std::vector<PaletteEntry> four{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
    PngSpec indexed1 = cellStrip(3, 1, {{1}, {0}, {1}}, 2);
    indexed1.palette = {four[0], four[1]};
    PngSpec indexed2 = cellStrip(3, 2, {{3}, {2}, {1}, {0}}, 2);
    indexed2.palette = four;
    PngSpec indexed4 = cellStrip(3, 4, {{2}, {3}, {2}}, 3);
    indexed4.palette = four;
    PngSpec indexed8 = cellStrip(3, 8, {{0}, {3}}, 1);
    indexed8.palette = four;
    // Index 7 is past this two-entry palette; the case below expects it read as black rather than
    // refused.
    PngSpec pastPalette = cellStrip(3, 8, {{1}, {7}}, 2);
    pastPalette.palette = {four[0], four[1]};
    // Low-depth grey is scaled to 0..255, so 2-bit 1 reads 85 and 4-bit 5 reads 85 (5 * 17).
    // Sixteen bits divide by 257 and round: 0x0080 is 0.498, so 0; 0xff7f is 254.502, so 255. Only
    // alpha 0 counts as transparent: the grey-and-alpha cell with alpha 128 is not in the count of
    // 1.
    expectReads({
        {"grey, 1 bit", cellStrip(0, 1, {{0}, {1}}, 4), {grey(0), grey(255)}},
        {"grey, 2 bits",
         cellStrip(0, 2, {{0}, {1}, {2}, {3}}, 2),
         {grey(0), grey(85), grey(170), grey(255)}},
        {"grey, 4 bits", cellStrip(0, 4, {{0}, {5}, {15}}, 2), {grey(0), grey(85), grey(255)}},
        {"grey, 8 bits", cellStrip(0, 8, {{7}, {200}}, 2), {grey(7), grey(200)}},
        // Rounded to the nearest: 0x00ff is 0.99 of a step (not 0, as the high byte is).
        {"grey, 16 bits",
         cellStrip(0, 16, {{0x00ff}, {0x0080}, {0x8080}, {0xff7f}}, 2),
         {grey(1), grey(0), grey(128), grey(255)}},
        {"RGB, 8 bits", cellStrip(2, 8, {{1, 2, 3}, {250, 128, 0}}, 8), {{1, 2, 3}, {250, 128, 0}}},
        {"RGB, 16 bits", cellStrip(2, 16, {{0x00ff, 0xffff, 0x7fff}}, 1), {{1, 255, 127}}},
        {"indexed, 1 bit", indexed1, {four[1], four[0], four[1]}},
        {"indexed, 2 bits", indexed2, {four[3], four[2], four[1], four[0]}},
        {"indexed, 4 bits", indexed4, {four[2], four[3], four[2]}},
        {"indexed, 8 bits", indexed8, {four[0], four[3]}},
        {"indexed, an index past the palette is black", pastPalette, {four[1], {0, 0, 0}}},
        {"grey and alpha, 8 bits",
         cellStrip(4, 8, {{100, 255}, {50, 0}, {50, 128}}, 2),
         {grey(100), grey(50), grey(50)},
         1},
        {"grey and alpha, 16 bits",
         cellStrip(4, 16, {{0xffff, 0}, {0x00ff, 0xffff}}, 2),
         {grey(255), grey(1)},
         1},
        {"RGBA, 8 bits",
         cellStrip(6, 8, {{1, 2, 3, 255}, {4, 5, 6, 0}, {7, 8, 9, 0}}, 4),
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
         2},
        {"RGBA, 16 bits", cellStrip(6, 16, {{0x0101, 0x0202, 0x0303, 0}}, 2), {{1, 2, 3}}, 1},
    });
}

// A tRNS shorter than the palette leaves the entries past its end opaque, so entry 2 is not
// counted.
TEST(PngReading, TransparencyChunksMarkCellsTransparentAndKeepTheirColours) {
    PngSpec indexed = cellStrip(3, 8, {{0}, {1}, {2}}, 2);
    indexed.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    indexed.transparency = std::string("\xff\x00", 2); // entry 1 transparent, 2 opaque
    PngSpec rgb = cellStrip(2, 8, {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}}, 2);
    // Each key sample takes two big-endian bytes, giving the key colour {1, 2, 3}, which two cells
    // hold, so the note counts 2.
    rgb.transparency = std::string("\0\x01\0\x02\0\x03", 6);
    PngSpec greyKey = cellStrip(0, 4, {{3}, {15}}, 2);
    // The key is compared to the raw 4-bit sample: value 3, read as grey(51) (3 * 17), is the one
    // transparent cell.
    greyKey.transparency = std::string("\0\x03", 2);
    expectReads({
        {"indexed", indexed, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, 1},
        {"RGB with a transparent colour", rgb, {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}}, 2},
        {"grey with a transparent value", greyKey, {grey(51), grey(255)}, 1},
    });
}

TEST(PngReading, StripsAndGridsAreTheirCellsInReadingOrder) {
    // Repeated colours at indices 5 and 15 must come back in place, so reading keeps every cell
    // and does not merge duplicates.
    std::vector<PaletteEntry> withRepeats = firstColours(16);
    withRepeats[5] = withRepeats[2];
    withRepeats[15] = withRepeats[0];
    // A strip of one-pixel cells whose neighbours repeat: the cells stay, though the largest
    // uniform size is one pixel.
    std::vector<PaletteEntry> pairs{nth(0), nth(0), nth(1), nth(1)};
    // Five 3-pixel cells make a 15 x 3 image, so the interlace passes cover odd, partly filled
    // sizes.
    PngSpec interlaced =
        cellStrip(2, 8, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 2, 3}, {0, 0, 0}}, 3);
    interlaced.interlaced = true;
    // 4 x 3 cells of 5 pixels: a 20 x 15 interlaced grid.
    PngSpec interlacedGrid = grid(firstColours(12), 4, 5);
    interlacedGrid.interlaced = true;
    PngSpec annotated = cellStrip(2, 8, {{200, 100, 50}}, 2);
    // Gamma, colour space, chromaticity and text chunks sit beside the image data; the expected
    // colours are the same as without them.
    annotated.ancillary = {{"gAMA", std::string("\0\0\xaf\xc8", 4)},
                           {"sRGB", std::string(1, '\0')},
                           {"cHRM", std::string(32, '\x01')},
                           {"tEXt", std::string("Comment\0made here", 17)}};
    expectReads({
        {"a 1x strip", grid(firstColours(20), 20, 1), firstColours(20)},
        {"an 8x strip", grid(firstColours(20), 20, 8), firstColours(20)},
        {"a 32x strip", grid(firstColours(5), 5, 32), firstColours(5)},
        {"a 4x4 grid of 1-pixel cells, repeats kept", grid(withRepeats, 4, 1), withRepeats},
        {"a 4x4 grid of 3-pixel cells", grid(withRepeats, 4, 3), withRepeats},
        {"16x16 1-pixel cells", grid(firstColours(256), 16, 1), firstColours(256)},
        {"16x16 8-pixel cells", grid(firstColours(256), 16, 8), firstColours(256)},
        {"a column", grid(firstColours(6), 1, 4), firstColours(6)},
        {"neighbours alike", grid(pairs, 4, 1), pairs},
        {"one cell", grid({nth(3)}, 1, 7), {nth(3)}},
        // Runs of two across, but the second row differs: cells of one pixel.
        {"rows of a band differ",
         grid({nth(0), nth(0), nth(1), nth(1), nth(2), nth(2), nth(3), nth(3)}, 4, 1),
         {nth(0), nth(0), nth(1), nth(1), nth(2), nth(2), nth(3), nth(3)}},
        {"interlaced, odd sizes",
         interlaced,
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 2, 3}, {0, 0, 0}}},
        {"interlaced grid", interlacedGrid, firstColours(12)},
        {"ancillary chunks change nothing", annotated, {{200, 100, 50}}},
    });
}

// A sprite scaled up twice: 2x2 blocks make a grid of many rows and more than 256 cells,
// which is no palette; its colours are.
TEST(PngReading, APictureIsItsPaletteOrItsDistinctColours) {
    // 17 rows of 17 cells make 289 cells, more than 256 in several rows, so the image is read as a
    // picture, not a grid.
    constexpr std::uint32_t side = 17; // 17 x 17 blocks: 289 cells
    const std::vector<PaletteEntry> inks{{9, 9, 9}, {200, 0, 0}, {0, 200, 0}};
    std::vector<PaletteEntry> blocks;
    std::vector<Pixel> indices;
    for (std::uint32_t n = 0; n < side * side; ++n) {
        // Each condition adds one, so ink is 0, 1 or 2. The first n of each is 0, then 3 (3 % 7 ==
        // 3), then 38 (38 % 7 == 3 and 38 % 11 == 5), which fixes the first-appearance order
        // inks[0], inks[1], inks[2] that the RGB case expects.
        const unsigned ink = (n % 7 == 3) + (n % 11 == 5);
        blocks.push_back(inks[ink]);
    }
    PngSpec rgb = grid(blocks, side, 2);
    PngSpec indexed = rgb;
    indexed.colourType = 3;
    // The indexed copy expects its whole PLTE in stored order, unused entry included, rather than
    // the colours the pixels use.
    indexed.palette = {{1, 1, 1}, inks[2], inks[0], inks[1]}; // an unused entry first
    indexed.samples.clear();
    // Each RGB pixel is mapped back to its PLTE index: inks[0] to 2, inks[1] to 3, and the
    // remaining ink, inks[2], to 1.
    for (std::size_t i = 0; i < rgb.samples.size(); i += 3) {
        const PaletteEntry p{static_cast<unsigned char>(rgb.samples[i]),
                             static_cast<unsigned char>(rgb.samples[i + 1]),
                             static_cast<unsigned char>(rgb.samples[i + 2])};
        indexed.samples.push_back(p == inks[0] ? 2 : p == inks[1] ? 3 : 1);
    }
    // A 24-pixel image of 2-pixel cells in two rows: 12 cells, few enough for a grid.
    expectReads({
        {"RGB: its colours as they first appear", rgb, {inks[0], inks[1], inks[2]}},
        {"indexed: its PLTE in order", indexed, indexed.palette},
        {"a short grid of two rows", grid(firstColours(12), 6, 2), firstColours(12)},
    });
}

// A strip is a palette of any length; a picture's colours are no palette past 256.
TEST(PngReading, StripsOfAnyLengthAndPicturesOfAtMost256Colours) {
    // Red is the low byte of n and green its high bit, so all 300 colours differ.
    std::vector<PaletteEntry> many;
    for (unsigned n = 0; n < 300; ++n)
        many.push_back({static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), 7});
    // One-pixel cells, 20 a row, give 15 rows and 300 cells: too many for a grid, and its 300
    // distinct colours exceed the 256 a picture may have, so the read fails.
    const PngSpec noisy = grid(many, 20, 1); // 20 x 15 pixels, 300 colours
    EXPECT_EQ(test::failureOf([&] { readImage(test::pngFile(noisy)); }),
              "p.png: the image is no grid of colour cells, and it has 300 colours; a picture is "
              "read up to 256 colours");
    // The same 300 colours as 2-pixel cells in one row make a 600 x 2 strip, which has no colour
    // limit.
    EXPECT_EQ(readImage(test::pngFile(grid(many, 300, 2))).colours, PaletteColours(many))
        << "a strip of 300 cells";
}

// An IHDR for `width` x `height` RGB pixels, with image data of one row at most.
std::string headerOnly(std::uint32_t width, std::uint32_t height, bool interlaced = false) {
    // IHDR data: width and height, then bit depth 8, colour type 2 (RGB), compression 0, filter 0,
    // and the interlace flag.
    std::string ihdr = test::bigEndian32(width) + test::bigEndian32(height);
    ihdr += std::string("\x08\x02\0\0", 4);
    ihdr += static_cast<char>(interlaced ? 1 : 0);
    return test::pngFile(
        test::PngChunks{{"IHDR", ihdr},
                        {"IDAT", std::string("\x78\x01\x01\x00\x00\xff\xff\0\0\0\x01", 11)},
                        {"IEND", ""}});
}

TEST(PngReading, DamagedImagesAreRefusedNamingTheFile) {
    // Two 4-pixel indexed cells over a two-entry palette; every damaged case below is built from
    // this file.
    PngSpec spec = cellStrip(3, 8, {{0}, {1}}, 4);
    spec.palette = {{1, 2, 3}, {4, 5, 6}};
    const std::string good = test::pngFile(spec);
    // The chunks come in the order IHDR, PLTE, IDAT, IEND; the reorderings below rely on those
    // indices.
    const test::PngChunks chunks = test::pngChunks(good);
    std::string badCrc = good;
    // IEND is 12 bytes (length, type, checksum, no data), so the byte just before it is the last
    // byte of IDAT's checksum.
    badCrc[good.size() - 12 - 1] ^= 1; // the last byte of IDAT's checksum
    test::PngChunks badFilter = chunks;
    // The offset 2 + 5 skips the 2-byte zlib header and the 5-byte stored block header; 9 is
    // outside the filter types 0 to 4.
    badFilter[2].second[2 + 5] = 9; // the first row's filter type, past the stored block's header
    test::PngChunks plteLate{chunks[0], chunks[2], chunks[1], chunks[3]};
    test::PngChunks noPlte{chunks[0], chunks[2], chunks[3]};
    test::PngChunks noIend{chunks[0], chunks[1], chunks[2]};
    struct Case {
        const char* name;
        std::string bytes;
        std::string failure;
    };
    const std::string damaged = "p.png: its chunks are out of order; the file is damaged";
    // Twenty bytes are the 8-byte signature and 12 bytes into IHDR. The size limits work out as
    // 20000 x 20000 = 400,000,000 pixels, over 4096 squared; 983026 is one past the side limit;
    // and 2049 x 2048 = 4,196,352 is just over 2048 squared, the interlaced limit.
    const Case cases[] = {
        {"a bad checksum", badCrc, "p.png: a chunk's checksum is wrong; the file is damaged"},
        {"cut inside its image data", good.substr(0, good.find("IDAT") + 20),
         "p.png: it ends before its image does; the file is cut short"},
        {"cut inside its header", good.substr(0, 20),
         "p.png: it ends before its image does; the file is cut short"},
        {"without its end", test::pngFile(noIend),
         "p.png: it ends before its image does; the file is cut short"},
        {"PLTE after the image data", test::pngFile(plteLate), damaged},
        {"indexed without PLTE", test::pngFile(noPlte), damaged},
        {"a bad filter type", test::pngFile(badFilter), "p.png: its image data is damaged"},
        {"zeros after the signature", test::pngSignature + std::string(40, '\0'),
         "p.png: its header (IHDR) is invalid; the file is damaged"},
        // 20,000 x 20,000 pixels of one colour fit in 1.6 MB: refused from the header.
        {"a decompression bomb", headerOnly(20000, 20000),
         "p.png is an image of 20000 x 20000 pixels; at most 16777216 pixels (4096 x 4096), "
         "983025 a side, can be read"},
        {"wider than the longest strip", headerOnly(983026, 1),
         "p.png is an image of 983026 x 1 pixels; at most 16777216 pixels (4096 x 4096), "
         "983025 a side, can be read"},
        {"interlaced and large", headerOnly(2049, 2048, true),
         "p.png is an interlaced image of 2049 x 2048 pixels; interlaced images are read up "
         "to 4194304 pixels"},
    };
    // Each case must fail with exactly its message, which names the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::failureOf([&] { readImage(c.bytes); }), c.failure);
    }
    // The undamaged file reads cleanly, so each failure above comes only from its own edit.
    EXPECT_EQ(readImage(good).colours, (PaletteColours{{1, 2, 3}, {4, 5, 6}}));
}

// Cell sides from 1 up to the largest allowed, 64, must give the same strip as the helper's.
TEST(PngWriting, AnIndexedStripOfSquareCells) {
    const PaletteColours colours = firstColours(5);
    for (const unsigned side : {1u, 8u, 64u}) {
        SCOPED_TRACE(side);
        const std::string written =
            paletteBytes(colours, FormatTag::PNG, {.name = "p", .cellSize = side});
        EXPECT_EQ(test::comparableForm(FormatTag::PNG, written),
                  test::comparableForm(FormatTag::PNG, test::indexedStrip(colours, side)));
        std::vector<std::string> types;
        for (const auto& [type, data] : test::pngChunks(written))
            types.push_back(type);
        // Collapsing adjacent repeats lets the image data span several IDAT chunks and still match
        // the four expected types.
        types.erase(std::unique(types.begin(), types.end()), types.end());
        EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
        EXPECT_EQ(readImage(written).colours, colours);
    }
    // Sizes outside 1 to 64 are refused when writing, before any image is made.
    EXPECT_EQ(test::failureOf(
                  [&] { paletteBytes(colours, FormatTag::PNG, {.name = "", .cellSize = 65}); }),
              "a cell of 65 pixels cannot be written; 1 to 64 can");
    EXPECT_EQ(test::failureOf(
                  [&] { paletteBytes(colours, FormatTag::PNG, {.name = "", .cellSize = 0}); }),
              "a cell of 0 pixels cannot be written; 1 to 64 can");
}

// More colours than a PLTE holds (the swatch formats have them): an RGB strip.
TEST(PngWriting, MoreThan256ColoursMakeAnRgbStrip) {
    std::vector<PaletteEntry> many;
    for (unsigned n = 0; n < 300; ++n)
        many.push_back({static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), 7});
    // 300 colours do not fit a PLTE, so the strip is written as RGB, one row of 2-pixel cells: 600
    // x 2.
    const std::string written = paletteBytes(many, FormatTag::PNG, {.name = "", .cellSize = 2});
    PngSpec expected = grid(many, 300, 2);
    EXPECT_EQ(test::comparableForm(FormatTag::PNG, written),
              test::comparableForm(FormatTag::PNG, test::pngFile(expected)));
    // Every pixel carries its own colour, so no chunk beyond the three needed may appear, PLTE
    // included.
    for (const auto& [type, data] : test::pngChunks(written))
        EXPECT_TRUE(type == "IHDR" || type == "IDAT" || type == "IEND") << type;

    // The longest palette, wider than any other image may be, is read back.
    PaletteColours longest(maxPaletteColours);
    // With 1-pixel cells this single row is wider than any other image may be, and it must still
    // read back whole.
    for (std::size_t n = 0; n < longest.size(); ++n)
        longest[n] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), 9};
    EXPECT_EQ(readImage(paletteBytes(longest, FormatTag::PNG, {.name = "", .cellSize = 1})).colours,
              longest);
}

// Each format round trip starts from a 20-cell strip of 32-pixel cells. The result is compared to
// an 8-pixel strip of what the middle format holds, so both the colour count and the written image
// are checked.
TEST(PngWriting, RoundTripsThroughEveryFormat) {
    const PaletteColours colours = firstColours(20);
    for (const FormatTag via : test::everyRoundTripFormat) {
        SCOPED_TRACE(std::string(formatInfo(via).name));
        test::ScratchFolder folder;
        test::writeFile(folder / "in.png", test::pngFile(grid(colours, 20, 32)));
        test::convertFile(folder / "in.png", std::nullopt, folder / "mid", via);
        const ConvertedPalette back =
            test::convertFile(folder / "mid", via, folder / "out.png", FormatTag::PNG);
        const PaletteColours held = test::heldBy(via, colours);
        EXPECT_EQ(back.coloursRead, held.size());
        EXPECT_EQ(test::comparableForm(FormatTag::PNG, test::readFile(folder / "out.png")),
                  test::comparableForm(FormatTag::PNG, test::indexedStrip(held, 8)));
    }
}

// Read through the table as any file is: told by its signature, from a file or from memory.
TEST(PngReading, ToldByItsSignature) {
    const std::string strip8 = test::indexedStrip(firstColours(3), 8);
    test::ScratchFolder folder;
    // The .pal name does not decide the format; the signature does, both when detecting and when
    // reading from the path.
    test::writeFile(folder / "p.pal", strip8);
    EXPECT_EQ(detectPaletteFormat({folder / "p.pal", std::nullopt}), FormatTag::PNG);
    EXPECT_EQ(readPalette({folder / "p.pal", std::nullopt}, std::nullopt).colours, firstColours(3));
    // Forcing PNG on text that starts like JASC-PAL is refused, and the message names the format
    // it looks like.
    EXPECT_EQ(test::failureOf([&] {
                  readPalette({"p.pal", "JASC-PAL\n"}, FormatTag::PNG);
              }),
              "p.pal does not look like PNG (the PNG signature at its start); it looks like "
              "JASC-PAL");
}

// The largest image read: 4096 x 4096 pixels of one colour, 64 MiB as RGBA, is read row by
// row, one cell of 4096 pixels.
TEST(PngReading, TheLargestImageIsReadRowByRow) {
    // 4096 x 4096 pixels at 4 bytes each are the 64 MiB; the whole image is one cell, so one white
    // colour is read.
    const std::string bytes = test::whiteImage(4096, 4096);
    // A hang is caught by the test's time limit.
    EXPECT_EQ(readImage(bytes).colours, PaletteColours{grey(255)});
}

} // namespace
} // namespace tintmill
