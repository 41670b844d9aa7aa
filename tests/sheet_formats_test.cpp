// The formats only written: the swatch sheet (HTML) and CSS custom properties. What a parser
// makes of them is tests/cli/sheet_test.sh's; here, the names and escapes byte by byte, and
// that the formats are never read.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tintmill {
namespace {

// `count` colours, each i i i.
PaletteColours greys(std::size_t count) {
    // Each channel is i cast to unsigned char, so past 256 colours the greys wrap: colour 65534 is
    // 254 254 254, #fefefe.
    PaletteColours colours(count);
    for (std::size_t i = 0; i < count; ++i)
        colours[i] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i),
                      static_cast<unsigned char>(i)};
    return colours;
}

// One grey per name, so colour i gets names[i]. The extras live on this frame and are passed by
// pointer, which only has to last through the paletteBytes call; fileName goes in as the written
// file's own name.
std::string written(FormatTag to, const std::vector<std::string>& names,
                    const std::string& paletteName = "", std::string_view fileName = "out") {
    PaletteExtras extras;
    extras.name = paletteName;
    extras.names = names;
    return paletteBytes(greys(names.size()), to, {.name = fileName, .extras = &extras});
}

// The property names of the CSS written for colours of `names`, in order.
std::vector<std::string> properties(const std::vector<std::string>& names) {
    // Relies on each property standing on its own line, indented two spaces.
    const std::string css = written(FormatTag::CSS, names);
    std::vector<std::string> found;
    // Each match starts five characters before the property name, and the name runs to the next
    // ':'. For "\n  --sky-blue: #ff8000;" this gives "sky-blue".
    for (std::size_t at = css.find("\n  --"); at != std::string::npos;
         at = css.find("\n  --", at + 1))
        found.push_back(css.substr(at + 5, css.find(':', at) - at - 5));
    return found;
}

// Reading with the format named must fail with exactly this message. Detection must never choose
// the format, and a read left to detection must still fail with a ConversionError; any other
// exception escapes failureOf.
TEST(WriteOnlyFormats, AreNeverReadNorToldByContent) {
    ASSERT_EQ(test::everyWriteOnlyFormat,
              (std::vector<FormatTag>{FormatTag::HTML, FormatTag::CSS}));
    for (const FormatTag tag : test::everyWriteOnlyFormat) {
        const FormatInfo& info = formatInfo(tag);
        SCOPED_TRACE(std::string(info.name));
        EXPECT_TRUE(isWritable(tag));
        EXPECT_FALSE(isReadable(tag));
        EXPECT_EQ(std::ranges::count(readableFormats(), tag), 0);
        EXPECT_EQ(formatFromName(info.name), tag);
        const std::string bytes = written(tag, {"one", "two"}, "p");
        const std::string name = "p" + std::string(info.extension);
        EXPECT_EQ(test::failureOf([&] {
                      readPalette({name, bytes}, tag);
                  }),
                  name + " cannot be read as " + std::string(info.title) + ": " +
                      std::string(info.title) + " files are only written, never read");
        EXPECT_NE(detectPaletteFormat({name, bytes}), tag);
        // A ConversionError of any wording passes here; only a read that succeeds gives "no
        // failure".
        EXPECT_NE(test::failureOf([&] { readPalette({name, bytes}, std::nullopt); }), "no failure");
    }
}

TEST(CssProperties, NamesBecomeIdentifiersOneForEachColour) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"words in lower case, joined by one hyphen",
         {"Sky Blue!", "  --lead--  ", "a_b", "x: y; } */"},
         {"sky-blue", "lead", "a_b", "x-y"}},
        {"leading digits stand after the two hyphens", {"1st", "2"}, {"1st", "2"}},
        {"letters of other scripts and emoji are kept, the rest a hyphen",
         {"Café", "家 😀", "\xe2\x9d\xa4\xef\xb8\x8f love", "\xc2\xa9 2024"},
         {"café", "家-😀", "love", "2024"}},
        {"no name, or nothing kept of it: numbered by index",
         {"", "***", "x"},
         {"colour-0", "colour-1", "x"}},
        {"the same property twice: the later numbered",
         {"Red", "red", "RED"},
         {"red", "red-2", "red-3"}},
        {"a number that is another colour's own name is skipped",
         {"red", "red", "red-2"},
         {"red", "red-3", "red-2"}},
        {"a name that is an unnamed colour's property",
         {"", "colour-0"},
         {"colour-0", "colour-0-2"}},
        {"ill-formed UTF-8 and controls",
         {"a\xff"
          "b",
          "c\x01"
          "d"},
         {"a\xef\xbf\xbd"
          "b",
          "c-d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(properties(c.names), c.expected);
    }
}

TEST(CssProperties, TheWholeFile) {
    PaletteExtras extras;
    extras.name = "Mine */ not";
    extras.names = {"Sky Blue", ""};
    extras.alpha = {255, 128};
    EXPECT_EQ(paletteBytes(PaletteColours{{255, 128, 0}, {1, 2, 3}}, FormatTag::CSS,
                           {.name = "file", .extras = &extras}),
              "/* Mine * / not */\n:root {\n  --sky-blue: #ff8000;\n  --colour-1: #01020380;\n}\n");
    // Without a name of its own, the file's; without either, no comment.
    EXPECT_TRUE(written(FormatTag::CSS, {"a"}, "", "file").starts_with("/* file */\n:root {\n"));
    EXPECT_TRUE(written(FormatTag::CSS, {"a"}, "", "").starts_with(":root {\n"));
}

// Each of & < > " and ' in the title becomes an entity. Colour 1 has alpha 0, colour 2 has no
// name, and colour 3's name is a noncharacter.
TEST(SwatchSheet, EscapesEveryText) {
    PaletteExtras extras;
    extras.name = "<b>&\"'</b>";
    extras.names = {"</li><script>x</script>",
                    "a\x01"
                    "b\xff",
                    "", "\xef\xbf\xbe"};
    extras.alpha = {255, 0, 255, 255};
    const std::string page =
        paletteBytes(greys(4), FormatTag::HTML, {.name = "file", .extras = &extras});
    const std::string title = "&lt;b&gt;&amp;&quot;&#39;&lt;/b&gt;";
    EXPECT_NE(page.find("<title>" + title + "</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1>" + title + "</h1>"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"name\">&lt;/li&gt;&lt;script&gt;x&lt;/script&gt;</span>"),
              std::string::npos);
    // A control and ill-formed UTF-8 as U+FFFD; so is a noncharacter.
    EXPECT_NE(page.find("<span class=\"name\">a\xef\xbf\xbd"
                        "b\xef\xbf\xbd</span>"),
              std::string::npos);
    EXPECT_NE(page.find("<span class=\"name\">\xef\xbf\xbd</span>"), std::string::npos);
    // With every name escaped, no raw "<script" is left anywhere on the page.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // A colour not opaque over a checkerboard, with its alpha; one without a name, no name.
    EXPECT_NE(page.find("<li><div class=\"swatch see-through\" style=\"--colour: #01010100\"></div>"
                        "<div class=\"label\"><span class=\"index\">1</span> "
                        "<code>#01010100</code>"),
              std::string::npos);
    EXPECT_NE(page.find("<span class=\"index\">2</span> <code>#020202</code></div></li>"),
              std::string::npos);
}

// A name of only spaces counts as none, so the file's name is used; with neither, the title is
// "Palette". One colour is counted in the singular.
TEST(SwatchSheet, TitledByThePaletteElseTheFile) {
    EXPECT_NE(written(FormatTag::HTML, {"a"}, "Own", "file").find("<title>Own</title>"),
              std::string::npos);
    EXPECT_NE(written(FormatTag::HTML, {"a"}, "  ", "file").find("<title>file</title>"),
              std::string::npos);
    EXPECT_NE(written(FormatTag::HTML, {"a"}, "", "").find("<title>Palette</title>"),
              std::string::npos);
    EXPECT_NE(written(FormatTag::HTML, {"a"}).find("<p>1 colour</p>"), std::string::npos);
}

// The most colours a palette holds, all of one name: a swatch and a property for each, no two
// properties the same, and the same bytes every time.
TEST(WriteOnlyFormats, HoldTheMostColours) {
    // Every name is the same, so every property after the first has to be numbered.
    const std::vector<std::string> names(maxPaletteColours, "Same");
    const std::string page = written(FormatTag::HTML, names, "most");
    std::size_t swatches = 0;
    for (std::size_t at = page.find("<li>"); at != std::string::npos;
         at = page.find("<li>", at + 1))
        ++swatches;
    EXPECT_EQ(swatches, maxPaletteColours);
    // The last swatch has index 65534, and greys wraps it to 254, so it shows #fefefe.
    EXPECT_NE(page.find("<span class=\"index\">65534</span> <code>#fefefe</code>"),
              std::string::npos);
    // Writing again must give the same bytes, so nothing in the page may vary from one run to the
    // next.
    EXPECT_EQ(written(FormatTag::HTML, names, "most"), page);

    const std::vector<std::string> found = properties(names);
    ASSERT_EQ(found.size(), maxPaletteColours);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(), maxPaletteColours);
    EXPECT_EQ(found.front(), "same");
    // The k-th colour, counting from one, gets "same-k" after the first, so the last of 65535
    // colours is "same-65535".
    EXPECT_EQ(found.back(), "same-65535");
}

} // namespace
} // namespace tintmill
