// The operations on a palette: each colour's name and alpha stay with it through every one,
// repeats are dropped only when equal in all four channels, and each sort is stable.
#include "tintmill/operations.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tintmill {
namespace {

// One colour as a case gives it: an empty name means unnamed, and alpha stays opaque 255 unless a
// case gives another value.
struct Colour {
    PaletteEntry rgb;
    std::string name;
    unsigned char alpha = 255;
};

// A palette built from `colours`, its names and alpha one for each colour or none, as a
// palette read holds them.
Palette paletteOf(const std::vector<Colour>& colours) {
    // The title and column count are fixed, so every expected palette agrees in them with a
    // palette built the same way, and the sort test can check that sorting leaves them alone.
    Palette palette;
    palette.extras.name = "Test";
    palette.extras.columns = 4;
    // The first pass settles whether names and alpha are kept at all before any entry is pushed.
    // There is one name per colour if any colour is named, and no names list otherwise; alpha
    // works the same way if any colour is not 255. For {red, "a"}, {green, ""} that gives names
    // {"a", ""} and no alpha list.
    bool named = false, translucent = false;
    for (const Colour& c : colours) {
        named = named || !c.name.empty();
        translucent = translucent || c.alpha != 255;
    }
    for (const Colour& c : colours) {
        palette.colours.push_back(c.rgb);
        if (named)
            palette.extras.names.push_back(c.name);
        if (translucent)
            palette.extras.alpha.push_back(c.alpha);
    }
    return palette;
}

// Each constant is an RGB triple only; alpha lives apart, in the palette's extras.
const PaletteEntry black{0, 0, 0}, white{255, 255, 255}, grey{128, 128, 128};
const PaletteEntry red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
const PaletteEntry yellow{255, 255, 0}, cyan{0, 255, 255}, magenta{255, 0, 255};

// The expected palette is also built by paletteOf, so it has names and alpha lists only where a
// kept colour needs them. In the unnamed-first case, the surviving red and blue leave it no names
// list at all. In the alpha case, red at 128 differs from opaque red and stays, while the second
// red at 128 equals it in all four channels and goes, its name with it.
TEST(Operations, DedupeDropsOnlyColoursEqualInAllFourChannelsAndKeepsTheFirstName) {
    struct Case {
        const char* what;
        std::vector<Colour> colours;
        std::vector<Colour> kept;
        std::size_t dropped;
    };
    const std::vector<Case> cases{
        {"no repeats", {{red, "a"}, {green, "b"}}, {{red, "a"}, {green, "b"}}, 0},
        {"a repeat keeps the first and its name",
         {{red, "first"}, {green, "g"}, {red, "second"}},
         {{red, "first"}, {green, "g"}},
         1},
        {"an unnamed first keeps no name",
         {{red, ""}, {red, "later"}, {blue, ""}},
         {{red, ""}, {blue, ""}},
         1},
        {"another alpha is another colour",
         {{red, "opaque"}, {red, "half", 128}, {red, "again", 128}},
         {{red, "opaque"}, {red, "half", 128}},
         1},
        {"the last translucent one dropped leaves none",
         {{red, "x"}, {red, "y"}, {red, "z"}},
         {{red, "x"}},
         2},
        {"near colours stay",
         {{{1, 2, 3}, ""}, {{1, 2, 4}, ""}},
         {{{1, 2, 3}, ""}, {{1, 2, 4}, ""}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Palette palette = paletteOf(c.colours);
        // dedupePalette changes the palette in place and returns how many entries it removed.
        EXPECT_EQ(dedupePalette(palette), c.dropped);
        EXPECT_EQ(palette, paletteOf(c.kept));
    }
}

TEST(Operations, EachSortKeyOrdersAsDescribedAndNamesAndAlphaTravel) {
    // Each colour named after itself, so that a name left behind shows.
    struct Case {
        SortKey key;
        std::vector<Colour> colours;
        std::vector<std::string> order; // the names, in the order expected
    };
    // Stability shows in the second case: the three greys tie on L*, so they keep the order they
    // came in, and grey 3's alpha of 0 plays no part in the key. The near grey {130, 128, 128}
    // falls among the greys by L*, between black and white, not among the hues. In the name case
    // "Index 2" and "index 02" tie, 2 by value and letters without case, so they keep their order;
    // both precede "Index 10" because 2 is less than 10.
    const std::vector<Case> cases{
        // L*: black 0, blue 32.3, red 53.2, grey 53.6, green 87.7, white 100.
        {SortKey::lightness,
         {{white, "white"},
          {red, "red"},
          {black, "black"},
          {grey, "grey"},
          {green, "green"},
          {blue, "blue", 10}},
         {"black", "blue", "red", "grey", "green", "white"}},
        // Equal in the key: the order they came in.
        {SortKey::lightness,
         {{grey, "grey 1"}, {black, "black"}, {grey, "grey 2"}, {grey, "grey 3", 0}},
         {"black", "grey 1", "grey 2", "grey 3"}},
        // Greys (and a near grey) first by L*, then by hue angle: red 40, yellow 102,
        // green 136, cyan 196, blue 306, magenta 328.
        {SortKey::hue,
         {{magenta, "magenta"},
          {white, "white"},
          {blue, "blue"},
          {cyan, "cyan"},
          {{130, 128, 128}, "near grey"},
          {green, "green"},
          {yellow, "yellow"},
          {red, "red"},
          {black, "black"}},
         {"black", "near grey", "white", "red", "yellow", "green", "cyan", "blue", "magenta"}},
        // One hue angle, two lightnesses: by L*.
        {SortKey::hue, {{{200, 0, 0}, "light", 7}, {{100, 0, 0}, "dark"}}, {"dark", "light"}},
        // Numbers by value, letters in either case alike, the unnamed last in their order.
        {SortKey::name,
         {{red, ""},
          {green, "Index 10"},
          {blue, "banana"},
          {white, ""},
          {grey, "Index 2"},
          {black, "Apple"},
          {yellow, "index 02"}},
         {"Apple", "banana", "Index 2", "index 02", "Index 10", "", ""}},
    };
    for (const Case& c : cases) {
        // The trace names the key through sortKeyNames, indexed by the key's enum value, and adds
        // the colour count to tell apart two cases of one key.
        SCOPED_TRACE(std::string(sortKeyNames()[static_cast<std::size_t>(c.key)]) + " of " +
                     std::to_string(c.colours.size()));
        Palette palette = paletteOf(c.colours);
        sortPalette(palette, c.key);
        // ASSERT ends the whole test on a mismatch, before the names are indexed below; the names
        // list must still hold one entry per colour after sorting.
        ASSERT_EQ(palette.colours.size(), c.colours.size());
        ASSERT_EQ(palette.extras.names.size(), c.colours.size());
        // Copied into a vector of strings so it compares directly with the expected order.
        std::vector<std::string> names(palette.extras.names.begin(), palette.extras.names.end());
        EXPECT_EQ(names, c.order);
        // Every colour still with its own name and alpha.
        for (std::size_t i = 0; i < palette.colours.size(); ++i) {
            const std::string& name = palette.extras.names[i];
            for (const Colour& before : c.colours) {
                // An empty name would match every unnamed input, so unnamed colours are skipped
                // here and checked by the separate palette below. The name case keeps no alpha
                // list, so alphaOf is expected to give 255 there, Colour's default.
                if (!name.empty() && before.name == name) {
                    EXPECT_EQ(palette.colours[i], before.rgb) << name;
                    EXPECT_EQ(palette.extras.alphaOf(i), before.alpha) << name;
                }
            }
        }
        // Sorting moves only the colours with their names and alpha; the title and columns set by
        // paletteOf stay as they were.
        EXPECT_EQ(palette.extras.name, "Test");
        EXPECT_EQ(palette.extras.columns, 4u);
    }
    // The unnamed keep their order among themselves.
    Palette unnamed = paletteOf({{red, ""}, {green, "g"}, {white, ""}});
    sortPalette(unnamed, SortKey::name);
    EXPECT_EQ(unnamed.colours, (PaletteColours{green, red, white}));
}

// Names match without regard to case; an unknown or empty name gives no key.
TEST(Operations, SortKeysAreNamedInAnyCase) {
    EXPECT_EQ(sortKeyFromName("Lightness"), SortKey::lightness);
    EXPECT_EQ(sortKeyFromName("HUE"), SortKey::hue);
    EXPECT_EQ(sortKeyFromName("name"), SortKey::name);
    EXPECT_EQ(sortKeyFromName("nonsense"), std::nullopt);
    EXPECT_EQ(sortKeyFromName(""), std::nullopt);
}

TEST(Operations, AppendingKeepsEachSidesNamesAndAlpha) {
    struct Case {
        const char* what;
        std::vector<Colour> first, second;
    };
    const std::vector<Case> cases{
        {"names on both sides", {{red, "r"}}, {{green, "g"}, {blue, "b"}}},
        {"names only after", {{red, ""}, {black, ""}}, {{green, "g"}}},
        {"names only before", {{red, "r"}}, {{green, ""}}},
        {"alpha only after", {{red, "r"}}, {{green, "g", 3}}},
        {"alpha only before", {{red, "", 0}}, {{green, ""}}},
        {"nothing beside the colours", {{red, ""}}, {{red, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Palette palette = paletteOf(c.first);
        Palette more = paletteOf(c.second);
        // The appended palette's title and columns differ, and the expected palette keeps "Test"
        // and 4, so appending must not take them over.
        more.extras.name = "Other";
        more.extras.columns = 9;
        appendPalette(palette, more);
        // The expected palette is paletteOf of both lists joined, so a side without names gets
        // empty names and a side without alpha gets 255 wherever the other side has them: "names
        // only after" expects names {"", "", "g"}. Repeats stay, as red appended to red shows.
        std::vector<Colour> all = c.first;
        all.insert(all.end(), c.second.begin(), c.second.end());
        EXPECT_EQ(palette, paletteOf(all));
    }
    // An empty palette, as a merge begins, takes the first one whole: its name, columns,
    // names and alpha.
    for (const std::vector<Colour>& colours :
         {std::vector<Colour>{{red, "r", 1}, {green, ""}}, std::vector<Colour>{{red, ""}}}) {
        // Compared as a whole palette, title and columns included; the second list carries neither
        // names nor alpha, and the result must not gain either.
        Palette empty;
        const Palette first = paletteOf(colours);
        appendPalette(empty, first);
        EXPECT_EQ(empty, first);
    }
}

// The five colours are cut into pieces of `size`, the last taking what remains: size 2 gives 2, 2
// and 1, and any size of 5 or more gives one piece. Each expected piece is built by paletteOf, so
// it carries the title "Test" and 4 columns. It has names only if one of its own colours is named,
// and alpha only if one of its own is translucent; at size 1, the piece of green has neither.
TEST(Operations, SplittingCutsInOrderAndEachPieceKeepsItsOwnNamesAndAlpha) {
    const Palette palette =
        paletteOf({{red, "r"}, {green, ""}, {blue, "b", 9}, {white, ""}, {black, "k"}});
    struct Case {
        std::size_t size;
        std::vector<std::vector<Colour>> pieces;
    };
    const std::vector<Case> cases{
        {2, {{{red, "r"}, {green, ""}}, {{blue, "b", 9}, {white, ""}}, {{black, "k"}}}},
        {3, {{{red, "r"}, {green, ""}, {blue, "b", 9}}, {{white, ""}, {black, "k"}}}},
        {5, {{{red, "r"}, {green, ""}, {blue, "b", 9}, {white, ""}, {black, "k"}}}},
        {65535, {{{red, "r"}, {green, ""}, {blue, "b", 9}, {white, ""}, {black, "k"}}}},
        {1, {{{red, "r"}}, {{green, ""}}, {{blue, "b", 9}}, {{white, ""}}, {{black, "k"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::vector<Palette> pieces = splitPalette(palette, c.size);
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (std::size_t k = 0; k < pieces.size(); ++k)
            EXPECT_EQ(pieces[k], paletteOf(c.pieces[k])) << "piece " << k + 1;
    }
}

// Through a whole conversion: the edit comes between reading and writing, and what it
// leaves is what is written, names and all.
TEST(Operations, AConversionWritesThePaletteAsTheEditLeavesIt) {
    // Snow and Paper are the same opaque white, so dedupe drops Paper and keeps Snow's name. The
    // lightness sort then gives Ink, Glass and Snow, and Glass keeps its alpha of 128.
    const std::string gimp = "GIMP Palette\n"
                             "Channels: RGBA\n"
                             "255 255 255 255\tSnow\n"
                             "  0   0   0 255\tInk\n"
                             "255 255 255 255\tPaper\n"
                             "200   0   0 128\tGlass\n";
    std::size_t dropped = 0;
    const ConvertedPalette converted =
        convertPalette({.path = "p.gpl", .bytes = gimp}, FormatTag::GPL, FormatTag::GPL,
                       {.name = "out", .edit = [&](Palette& palette) {
                            // The lambda captures `dropped` by reference, so the edit's count
                            // comes out of the conversion.
                            dropped = dedupePalette(palette);
                            sortPalette(palette, SortKey::lightness);
                        }});
    EXPECT_EQ(dropped, 1u);
    // coloursRead is 3, the count the edit leaves, not the 4 colour lines of the text.
    EXPECT_EQ(converted.coloursRead, 3u);
    // Reading the written bytes back shows the order, names and alpha the edit left behind.
    const ReadResult again =
        readPalette({.path = "again.gpl", .bytes = converted.bytes}, FormatTag::GPL);
    EXPECT_EQ(again.colours, (PaletteColours{black, {200, 0, 0}, white}));
    EXPECT_EQ(again.extras.names, (std::vector<std::string>{"Ink", "Glass", "Snow"}));
    EXPECT_EQ(again.extras.alpha, (std::vector<unsigned char>{255, 128, 255}));
}

// The sort case puts red before grey on these values: 53.241 against 53.585.
TEST(Operations, LightnessIsCieLStar) {
    EXPECT_NEAR(cieLightness(black), 0.0, 1e-9);
    EXPECT_NEAR(cieLightness(white), 100.0, 1e-3);
    EXPECT_NEAR(cieLightness(grey), 53.585, 1e-2);
    EXPECT_NEAR(cieLightness(red), 53.241, 1e-2);
    EXPECT_NEAR(cieLightness(blue), 32.297, 1e-2);
}

} // namespace
} // namespace tintmill
