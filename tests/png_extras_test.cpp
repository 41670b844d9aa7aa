// Palette images beside their colours: each cell's alpha read from images this test makes
// (tRNS, alpha channels, colour keys) and kept through conversions, and grids of columns
// written and read back; opaque strips written as before.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace tintmill {
namespace {

using test::PngSpec;
using Alpha = std::vector<unsigned char>;

using test::cellStrip;

// An RGBA image of `across` cells a row, cell i holding colours[i] and alpha[i].
PngSpec rgbaGrid(const PaletteColours& colours, const Alpha& alpha, std::uint32_t across,
                 std::uint32_t side) {
    PngSpec spec;
    spec.colourType = 6;
    spec.width = across * side;
    spec.height = static_cast<std::uint32_t>(colours.size() / across) * side;
    for (std::uint32_t y = 0; y < spec.height; ++y) {
        for (std::uint32_t x = 0; x < spec.width; ++x) {
            const std::size_t cell = (y / side) * across + x / side;
            const PaletteEntry& c = colours[cell];
            spec.samples.insert(spec.samples.end(), {c.red, c.green, c.blue, alpha[cell]});
        }
    }
    return spec;
}

// A different colour for each n, in every channel.
PaletteEntry nth(unsigned n) {
    return {static_cast<unsigned char>(n * 7 + 1), static_cast<unsigned char>(n * 13 + 2),
            static_cast<unsigned char>(n * 29 + 3)};
}

PaletteColours firstColours(unsigned count) {
    PaletteColours colours;
    for (unsigned n = 0; n < count; ++n)
        colours.push_back(nth(n));
    return colours;
}

ReadResult readImage(const std::string& bytes) {
    return readPalette({"p.png", bytes}, std::nullopt);
}

const PaletteColours four{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
// The alphas every case reads: none, the least, the most short of opaque, opaque.
const Alpha edges{0, 1, 254, 255};

TEST(PngExtrasReading, EachCellsAlphaAsTheImageStoresIt) {
    PngSpec indexed = cellStrip(3, 8, {{0}, {1}, {2}, {3}});
    indexed.palette = four;
    indexed.transparency = std::string("\0\x01\xfe", 3); // the fourth entry opaque by omission
    PngSpec indexedAllListed = indexed;
    indexedAllListed.transparency = std::string("\0\x01\xfe\xff", 4);
    PngSpec rgbKey = cellStrip(2, 8, {{10, 20, 30}, {40, 50, 60}, {10, 20, 30}});
    rgbKey.transparency = std::string("\0\x0a\0\x14\0\x1e", 6);
    PngSpec rgbKey16 = cellStrip(2, 16, {{0x0a0a, 0x1414, 0x1e1e}, {0x0a0a, 0x1414, 0x1e1f}});
    rgbKey16.transparency = std::string("\x0a\x0a\x14\x14\x1e\x1e", 6);
    PngSpec greyKey = cellStrip(0, 8, {{7}, {200}});
    greyKey.transparency = std::string("\0\xc8", 2);
    PngSpec opaqueIndexed = cellStrip(3, 8, {{0}, {1}});
    opaqueIndexed.palette = four;
    opaqueIndexed.transparency = std::string("\xff\xff", 2);
    struct Case {
        const char* name;
        PngSpec image;
        PaletteColours colours;
        Alpha alpha; // empty: every colour opaque
    };
    const Case cases[] = {
        {"indexed, tRNS shorter than PLTE", indexed, four, edges},
        {"indexed, tRNS of every entry", indexedAllListed, four, edges},
        {"indexed, tRNS all opaque", opaqueIndexed, {four[0], four[1]}, {}},
        {"RGBA, 8 bits",
         cellStrip(6, 8,
                   {{10, 20, 30, 0}, {40, 50, 60, 1}, {70, 80, 90, 254}, {100, 110, 120, 255}}),
         four, edges},
        {"RGBA, 16 bits",
         cellStrip(6, 16,
                   {{0x0a0a, 0x1414, 0x1e1e, 0},
                    {0x2828, 0x3232, 0x3c3c, 0x0101},
                    {0x4646, 0x5050, 0x5a5a, 0xfefe},
                    {0x6464, 0x6e6e, 0x7878, 0xffff}}),
         four, edges},
        {"grey and alpha",
         cellStrip(4, 8, {{9, 0}, {9, 1}, {9, 254}, {9, 255}}),
         {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}},
         edges},
        {"RGB with a transparent colour",
         rgbKey,
         {{10, 20, 30}, {40, 50, 60}, {10, 20, 30}},
         {0, 255, 0}},
        // The key matches the 16-bit samples exactly, not as rounded to 8 bits.
        {"RGB, 16 bits, with a transparent colour",
         rgbKey16,
         {{10, 20, 30}, {10, 20, 30}},
         {0, 255}},
        {"grey with a transparent value", greyKey, {{7, 7, 7}, {200, 200, 200}}, {255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult read;
        ASSERT_NO_THROW(read = readImage(test::pngFile(c.image)));
        EXPECT_EQ(read.colours, c.colours);
        EXPECT_EQ(read.extras.alpha, c.alpha);
        EXPECT_EQ(read.extras.columns, 0u) << "a strip has no columns";
    }
}

// Read back from a file of `via` as the command line converts: colours and alpha.
ReadResult throughFormat(const std::string& image, FormatTag via) {
    test::ScratchFolder folder;
    test::writeFile(folder / "in.png", image);
    test::convertFile(folder / "in.png", std::nullopt, folder / "mid", via);
    test::convertFile(folder / "mid", via, folder / "out.png", FormatTag::PNG);
    return readImage(test::readFile(folder / "out.png"));
}

// The strip the writer makes of `colours` with `alpha`: indexed, tRNS up to the last entry
// that is not opaque.
std::string indexedStripWithAlpha(const PaletteColours& colours, const Alpha& alpha,
                                  std::uint32_t side) {
    PngSpec spec;
    spec.colourType = 3;
    spec.width = static_cast<std::uint32_t>(colours.size()) * side;
    spec.height = side;
    spec.palette = colours;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < spec.width; ++x)
            spec.samples.push_back(static_cast<std::uint16_t>(x / side));
    }
    std::size_t listed = alpha.size();
    while (listed > 0 && alpha[listed - 1] == 255)
        --listed;
    spec.transparency.assign(alpha.begin(), alpha.begin() + static_cast<std::ptrdiff_t>(listed));
    return test::pngFile(spec);
}

TEST(PngExtrasWriting, AlphaIsKeptThroughPng) {
    const PngSpec rgba = cellStrip(
        6, 8, {{10, 20, 30, 0}, {40, 50, 60, 1}, {70, 80, 90, 254}, {100, 110, 120, 255}});
    test::ScratchFolder folder;
    test::writeFile(folder / "in.png", test::pngFile(rgba));
    const ConvertedPalette converted =
        test::convertFile(folder / "in.png", std::nullopt, folder / "out.png", FormatTag::PNG);
    const std::string written = test::readFile(folder / "out.png");
    // Four colours in a PLTE and their alpha in a tRNS, which need not list the opaque last.
    EXPECT_EQ(test::comparableForm(FormatTag::PNG, written),
              test::comparableForm(FormatTag::PNG, indexedStripWithAlpha(four, edges, 8)));
    const ReadResult back = readImage(written);
    EXPECT_EQ(back.colours, four);
    EXPECT_EQ(back.extras.alpha, edges);
    for (const std::string& note : converted.notes)
        EXPECT_EQ(note.find("written opaque"), std::string::npos) << note;
}

// Through the text formats that hold alpha (Paint.NET's AARRGGBB, 8-digit hex); a format
// that does not hold it yet is told as skipped.
TEST(PngExtrasWriting, AlphaIsKeptThroughTheTextFormats) {
    const PngSpec rgba = cellStrip(
        6, 8, {{10, 20, 30, 0}, {40, 50, 60, 1}, {70, 80, 90, 254}, {100, 110, 120, 255}});
    std::string notKept;
    for (const FormatTag via : {FormatTag::TXT, FormatTag::HEX}) {
        SCOPED_TRACE(std::string(formatInfo(via).name));
        if (!formatInfo(via).keeps.alpha) {
            notKept += " " + std::string(formatInfo(via).name);
            continue;
        }
        const ReadResult back = throughFormat(test::pngFile(rgba), via);
        EXPECT_EQ(back.colours, four);
        EXPECT_EQ(back.extras.alpha, edges);
    }
    if (!notKept.empty())
        GTEST_SKIP() << "these formats hold no alpha yet:" << notKept;
}

struct GridCase {
    const char* name;
    PaletteColours colours;
    Alpha alpha;
    unsigned columns;
    unsigned columnsRead; // 0 for a strip
};

// `colours` with its last `count` colours `last`.
PaletteColours withLast(PaletteColours colours, PaletteEntry last, std::size_t count = 1) {
    std::fill(colours.end() - static_cast<std::ptrdiff_t>(count), colours.end(), last);
    return colours;
}

Alpha opaqueBut(std::size_t count, std::size_t index, unsigned char alpha) {
    Alpha values(count, 255);
    values[index] = alpha;
    return values;
}

TEST(PngExtrasWriting, AGridOfColumnsIsReadBackAsItsColoursAndColumns) {
    const GridCase cases[] = {
        {"a full grid", firstColours(16), {}, 4, 4},
        {"a last row of two", firstColours(10), {}, 4, 4},
        {"a last row of one", firstColours(7), {}, 3, 3},
        {"one column", firstColours(5), {}, 1, 1},
        {"two rows of 128", firstColours(256), {}, 128, 128},
        {"with alpha", firstColours(6), {0, 1, 254, 255, 0, 1}, 4, 4},
        {"a full grid ending transparent", firstColours(6), opaqueBut(6, 5, 0), 3, 3},
        {"one column ending transparent", firstColours(3), opaqueBut(3, 2, 0), 1, 1},
        {"ending transparent black, not full", withLast(firstColours(7), {0, 0, 0}),
         opaqueBut(7, 6, 0), 3, 3},
        {"ending transparent white, not full", withLast(firstColours(7), {255, 255, 255}),
         opaqueBut(7, 6, 0), 3, 3},
        {"ending in two transparent blacks, not full",
         withLast(firstColours(8), {0, 0, 0}, 2),
         {255, 255, 255, 255, 255, 255, 0, 0},
         3,
         3},
        {"as many columns as colours: a strip", firstColours(5), {}, 5, 0},
        {"more columns than colours: a strip", firstColours(3), opaqueBut(3, 2, 0), 10, 0},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        PaletteExtras extras;
        extras.alpha = c.alpha;
        for (const unsigned side : {1u, 3u}) {
            SCOPED_TRACE(side);
            std::string written;
            ASSERT_NO_THROW(
                written = paletteBytes(
                    c.colours, FormatTag::PNG,
                    {.name = "p", .extras = &extras, .columns = c.columns, .cellSize = side}));
            const test::DecodedPng image = test::decodedPng(written);
            EXPECT_EQ(image.width, side * (c.columnsRead == 0 ? c.colours.size() : c.columns));
            const ReadResult back = readImage(written);
            EXPECT_EQ(back.colours, c.colours);
            EXPECT_EQ(back.extras.alpha, c.alpha);
            EXPECT_EQ(back.extras.columns, c.columnsRead);
        }
    }
}

// The image itself, built here: 5 colours, 2 a row, cells of 2 pixels; the last row's empty
// cell is an entry of its own, transparent black.
TEST(PngExtrasWriting, AGridsLastRowIsFilledWithTransparentCells) {
    const PaletteColours colours = firstColours(5);
    PngSpec expected;
    expected.colourType = 3;
    expected.width = 4;
    expected.height = 6;
    expected.palette = colours;
    expected.palette.push_back({0, 0, 0});
    expected.transparency = std::string("\xff\xff\xff\xff\xff\0", 6);
    for (std::uint32_t y = 0; y < expected.height; ++y) {
        for (std::uint32_t x = 0; x < expected.width; ++x)
            expected.samples.push_back(static_cast<std::uint16_t>((y / 2) * 2 + x / 2));
    }
    const std::string written =
        paletteBytes(colours, FormatTag::PNG, {.name = "p", .columns = 2, .cellSize = 2});
    EXPECT_EQ(test::comparableForm(FormatTag::PNG, written),
              test::comparableForm(FormatTag::PNG, test::pngFile(expected)));
}

// Grids that other programs made: their columns, and transparent cells filling the last row
// left out; a transparent cell inside the grid, or a strip's, is a colour.
TEST(PngExtrasReading, AGridsColumnsAndNoEmptyCells) {
    const PaletteColours six = firstColours(6);
    const PaletteColours blackEnd = withLast(six, {0, 0, 0});
    struct Case {
        const char* name;
        PngSpec image;
        PaletteColours colours;
        Alpha alpha;
        unsigned columns;
    };
    const Case cases[] = {
        {"3 x 2, opaque", rgbaGrid(six, Alpha(6, 255), 3, 4), six, {}, 3},
        {"2 x 3, opaque", rgbaGrid(six, Alpha(6, 255), 2, 1), six, {}, 2},
        // The last row wholly empty: the row is left out, and no more.
        {"a row of empty cells",
         rgbaGrid(withLast(six, {0, 0, 0}, 2), {255, 255, 255, 255, 0, 0}, 2, 2),
         PaletteColours(six.begin(), six.begin() + 4),
         {},
         2},
        {"a transparent cell before an opaque one",
         rgbaGrid(six, {255, 255, 255, 255, 0, 255}, 3, 2),
         six,
         {255, 255, 255, 255, 0, 255},
         3},
        {"a transparent cell before an empty one unlike it",
         rgbaGrid(blackEnd, {255, 255, 255, 255, 0, 0}, 3, 2),
         PaletteColours(six.begin(), six.begin() + 5),
         {255, 255, 255, 255, 0},
         3},
        {"a strip ending transparent", rgbaGrid(six, opaqueBut(6, 5, 0), 6, 2), six,
         opaqueBut(6, 5, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult read = readImage(test::pngFile(c.image));
        EXPECT_EQ(read.colours, c.colours);
        EXPECT_EQ(read.extras.alpha, c.alpha);
        EXPECT_EQ(read.extras.columns, c.columns);
    }
}

// A palette whose colours are all opaque is written as it was before alpha was kept,
// whatever else it holds: names, a name, its own columns, alpha listed as opaque.
TEST(PngExtrasWriting, OpaquePalettesKeepTheirBytes) {
    PaletteExtras listed;
    listed.name = "Named";
    listed.columns = 3;
    listed.names = {"a", "b", "c", "d", "e"};
    listed.alpha = Alpha(5, 255);
    std::vector<PaletteEntry> many;
    for (unsigned n = 0; n < 300; ++n)
        many.push_back({static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), 7});
    for (const PaletteColours& colours : {firstColours(5), PaletteColours(many)}) {
        SCOPED_TRACE(colours.size());
        const std::string plain =
            paletteBytes(colours, FormatTag::PNG, {.name = "p", .cellSize = 4});
        EXPECT_EQ(
            paletteBytes(colours, FormatTag::PNG, {.name = "p", .extras = &listed, .cellSize = 4}),
            plain);
        std::vector<std::string> types;
        for (const auto& [type, data] : test::pngChunks(plain))
            types.push_back(type);
        EXPECT_EQ(std::count(types.begin(), types.end(), "tRNS"), 0);
        EXPECT_EQ(test::pngChunks(plain)[0].second[9], colours.size() > 256 ? 2 : 3)
            << "the colour type";
    }
    EXPECT_EQ(test::comparableForm(FormatTag::PNG,
                                   paletteBytes(firstColours(5), FormatTag::PNG,
                                                {.name = "p", .extras = &listed, .cellSize = 4})),
              test::comparableForm(FormatTag::PNG, test::indexedStrip(firstColours(5), 4)));
}

// Past 256 colours no PLTE holds them: RGBA when any is not opaque.
TEST(PngExtrasWriting, MoreThan256ColoursWithAlphaMakeAnRgbaStrip) {
    PaletteColours many;
    Alpha alpha;
    for (unsigned n = 0; n < 300; ++n) {
        many.push_back({static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), 7});
        alpha.push_back(static_cast<unsigned char>(n % 3 == 0 ? n : 255));
    }
    PaletteExtras extras;
    extras.alpha = alpha;
    const std::string written =
        paletteBytes(many, FormatTag::PNG, {.name = "p", .extras = &extras, .cellSize = 2});
    EXPECT_EQ(test::comparableForm(FormatTag::PNG, written),
              test::comparableForm(FormatTag::PNG, test::pngFile(rgbaGrid(many, alpha, 300, 2))));
    const ReadResult back = readImage(written);
    EXPECT_EQ(back.colours, many);
    EXPECT_EQ(back.extras.alpha, alpha);
}

// More than 256 cells in several rows are a picture's blocks when read: written as asked,
// and said; a strip of as many is no grid and is not.
TEST(PngExtrasWriting, AGridReadBackAsAPictureIsSaid) {
    PaletteColours many;
    for (unsigned n = 0; n < 300; ++n)
        many.push_back({static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), 7});
    for (const unsigned columns : {0u, 20u, 256u}) {
        SCOPED_TRACE(columns);
        std::vector<std::string> notes;
        const std::string written =
            paletteBytes(many, FormatTag::PNG,
                         {.name = "many",
                          .columns = columns,
                          .cellSize = 1,
                          .note = [&](const std::string& note) { notes.push_back(note); }});
        if (columns == 0) {
            EXPECT_TRUE(notes.empty());
            EXPECT_EQ(readImage(written).colours, many);
            continue;
        }
        const std::size_t rows = (300 + columns - 1) / columns;
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0], "\"many\" is written as a grid of " + std::to_string(rows * columns) +
                                " cells in " + std::to_string(rows) +
                                " rows; more than 256 cells in several rows are read back as a "
                                "picture, not as a palette");
    }
}

} // namespace
} // namespace tintmill
