// What the text formats keep beside the colours: GIMP's palette name, columns, colour names and
// alpha; Paint.NET's palette name and alpha; a hex list's alpha. Each written, read back and
// converted into itself; and every palette without them written as it always was.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

namespace tintmill {

// Failures show the extras as text, not as bytes; internal to this file, as others may show
// them their own way.
[[maybe_unused]] static void PrintTo(const PaletteExtras& extras, std::ostream* out) {
    *out << "name \"" << extras.name << "\", columns " << extras.columns << ", names {";
    for (const std::string& name : extras.names)
        *out << " \"" << name << '"';
    *out << " }, alpha {";
    for (const unsigned char alpha : extras.alpha)
        *out << ' ' << int{alpha};
    *out << " }";
}

namespace {

using test::ScratchFolder;

const PaletteColours four = {{1, 2, 3}, {255, 128, 0}, {0, 0, 0}, {10, 20, 30}};

std::string written(const PaletteColours& colours, const PaletteExtras& extras, FormatTag to) {
    return paletteBytes(colours, to, {.name = "out", .extras = &extras});
}

ReadResult readBytes(const std::string& bytes, std::optional<FormatTag> from = std::nullopt) {
    return readPalette({"p.pal", bytes}, from);
}

ConvertedPalette convertBytes(const std::string& bytes, FormatTag to) {
    return convertPalette({"p.pal", bytes}, std::nullopt, to, {.name = "out"});
}

PaletteExtras extrasOf(std::string name, unsigned columns, std::vector<std::string> names,
                       std::vector<unsigned char> alpha = {}) {
    PaletteExtras extras;
    extras.name = std::move(name);
    extras.columns = columns;
    extras.names = std::move(names);
    extras.alpha = std::move(alpha);
    return extras;
}

struct ExtrasCase {
    const char* name;
    PaletteColours colours;
    PaletteExtras extras; // as a reader gives it: one name and alpha a colour, or none
};

// What a file written of `extras` as "out" holds: the file's name for a palette without one,
// and for GIMP, 16 columns for a palette without them.
PaletteExtras namedOut(PaletteExtras extras, bool columns) {
    if (extras.name.empty())
        extras.name = "out";
    if (columns && extras.columns == 0)
        extras.columns = 16;
    return extras;
}

// Names of one to four bytes a character, every edge of alpha, names missing here and there.
const ExtrasCase extrasCases[] = {
    {"names of 1 to 4 bytes a character", four, extrasOf("Palette", 3, {"A", "é", "€", "😀"})},
    {"alpha 0, 1, 254 and 255", four, extrasOf("", 0, {}, {0, 1, 254, 255})},
    {"names, alpha and a palette name, some colours unnamed", four,
     extrasOf("Café 🎨 Rijks", 256, {"", "Rijksblauw", "", "Solarized base03"}, {255, 0, 255, 128})},
    {"a name holding tabs and spaces, another colour's number",
     {{1, 2, 3}, {4, 5, 6}},
     extrasOf("", 1, {"a\tb  c", "Index 0"})},
    {"one colour, transparent, every red 255", {{255, 0, 0}}, extrasOf("", 0, {}, {0})},
};

TEST(GimpExtras, AreWrittenReadBackAndConvertedIntoThemselvesByteForByte) {
    for (const ExtrasCase& c : extrasCases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = written(c.colours, c.extras, FormatTag::GPL);
        const ReadResult read = readBytes(bytes);
        EXPECT_EQ(read.format, FormatTag::GPL);
        EXPECT_EQ(read.colours, c.colours);
        EXPECT_EQ(read.extras, namedOut(c.extras, true));
        EXPECT_EQ(convertBytes(bytes, FormatTag::GPL).bytes, bytes);
    }
}

// GIMP 3's lines for RGBA, the name after a tab; checked by hand.
TEST(GimpExtras, AreWrittenAsGimpWritesThem) {
    const PaletteExtras extras = extrasOf("Café", 3, {"A", ""}, {0, 255});
    EXPECT_EQ(written({{1, 2, 3}, {255, 128, 0}}, extras, FormatTag::GPL),
              "GIMP Palette\nName: Café\nColumns: 3\nChannels: RGBA\n#\n"
              "  1   2   3   0\tA\n255 128   0 255\tIndex 1\n");
    // No line of the palette is broken by a name, nor a name lost to blanks.
    const PaletteExtras broken = extrasOf(" Two\nlines ", 0, {"x\r\ny", "  "});
    EXPECT_EQ(written({{1, 2, 3}, {4, 5, 6}}, broken, FormatTag::GPL),
              "GIMP Palette\nName: Two_lines\nColumns: 16\n#\n"
              "  1   2   3\tx__y\n  4   5   6\tIndex 1\n");
}

TEST(GimpExtras, AreReadAsGimpWritesThem) {
    struct Case {
        const char* name;
        std::string bytes;
        PaletteExtras extras;
    };
    const Case cases[] = {
        {"names trimmed of tabs and spaces",
         "GIMP Palette\nName:  Ünïcode \t\nColumns: 4\n#\n1 2 3\t Red one \t\n4 5 6 \n",
         extrasOf("Ünïcode", 4, {"Red one", ""})},
        {"a colour's own number is no name, another's is",
         "GIMP Palette\n1 2 3\tIndex 0\n4 5 6 Index 0\n7 8 9 Index  2\n",
         extrasOf("", 0, {"", "Index 0", "Index  2"})},
        {"RGBA, the name after the alpha", "GIMP Palette\nChannels: RGBA\n1 2 3 4 5 6\n",
         extrasOf("", 0, {"5 6"}, {4})},
        {"the first Name and Columns",
         "GIMP Palette\nName: a\nName: b\nColumns: 2\nColumns: 3\n1 2 3\n", extrasOf("a", 2, {})},
        {"no UTF-8", "GIMP Palette\nName: Caf\xe9\n1 2 3 \xf0\x9f\x98\n",
         extrasOf("Caf\uFFFD", 0, {"\uFFFD\uFFFD\uFFFD"})},
        {"columns GIMP shows none for", "GIMP Palette\nColumns: 257\n1 2 3\n", {}},
        {"columns no number", "GIMP Palette\nColumns: 4x\n1 2 3\n", {}},
        {"no columns", "GIMP Palette\nColumns: 0\n1 2 3\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readBytes(c.bytes).extras, c.extras);
    }
}

// Paint.NET's palette keeps the palette's name and the alpha; the hex list the alpha, which
// it writes where its reader finds it, whatever the colours.
TEST(TextExtras, PaintNetAndHexKeepAlphaThroughARoundTrip) {
    for (const FormatTag to : {FormatTag::TXT, FormatTag::HEX}) {
        for (const ExtrasCase& c : extrasCases) {
            SCOPED_TRACE(std::string(formatInfo(to).name) + ": " + c.name);
            PaletteExtras kept = extrasOf("", 0, {}, c.extras.alpha);
            if (to == FormatTag::TXT)
                kept.name = namedOut(c.extras, false).name;
            const std::string bytes = written(c.colours, c.extras, to);
            const ReadResult read = readBytes(bytes, to);
            EXPECT_EQ(read.colours, c.colours);
            EXPECT_EQ(read.extras, kept);
            // Told by content, as a user converts it into its own format.
            EXPECT_EQ(convertBytes(bytes, to).bytes, bytes);
        }
    }
}

TEST(TextExtras, PaintNetAndHexAreWrittenWithAlphaAsTheirReadersTakeIt) {
    const PaletteExtras extras = extrasOf("Café", 0, {}, {0x80, 255});
    EXPECT_EQ(written({{1, 2, 3}, {255, 128, 0}}, extras, FormatTag::TXT),
              ";paint.net Palette File\r\n;Palette Name: Café\r\n;Colors: 2\r\n"
              "80010203\r\nFFff8000\r\n");
    EXPECT_EQ(written({{1, 2, 3}, {255, 128, 0}}, extras, FormatTag::HEX), "01020380\nff8000ff\n");
    // Every colour beginning with FF would be read AARRGGBB: a Paint.NET comment says so.
    EXPECT_EQ(written({{255, 2, 3}, {255, 128, 0}}, extras, FormatTag::HEX),
              "; AARRGGBB\n80ff0203\nffff8000\n");
}

// Palettes without names or alpha are written exactly as before: the file's name, 16
// columns, "Index N", "FF" and six digits.
TEST(TextExtras, PalettesWithoutThemAreWrittenAsBefore) {
    const test::Palette palette = test::samplePalette();
    const PaletteColours colours(palette.begin(), palette.end());
    const PaletteExtras none;
    for (const PaletteExtras* extras : {static_cast<const PaletteExtras*>(nullptr), &none}) {
        const WriteOptions options{.name = "out", .extras = extras};
        EXPECT_EQ(paletteBytes(colours, FormatTag::GPL, options), test::gplText(palette, "out"));
        EXPECT_EQ(paletteBytes(colours, FormatTag::TXT, options), test::txtText(palette, "out"));
        EXPECT_EQ(paletteBytes(colours, FormatTag::HEX, options), test::hexText(palette));
    }
    // Read from files that hold none, and converted.
    const std::string bare = "GIMP Palette\n  1   2   3\n255 128   0\n";
    const PaletteColours two = {{1, 2, 3}, {255, 128, 0}};
    for (const std::string& source : {bare, test::hexText(two)}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(readBytes(source).extras, PaletteExtras{});
        EXPECT_EQ(convertBytes(source, FormatTag::GPL).bytes, test::gplText(two, "out"));
        EXPECT_EQ(convertBytes(source, FormatTag::TXT).bytes, test::txtText(two, "out"));
        EXPECT_EQ(convertBytes(source, FormatTag::HEX).bytes, test::hexText(two));
    }
}

// What a translucent colour meets: formats that keep the alpha say nothing, others that it
// is written opaque.
TEST(TextExtras, AlphaIsSaidLostOnlyWhereItIs) {
    const std::string rgba = "GIMP Palette\nChannels: RGBA\n1 2 3 0\n4 5 6 255\n";
    for (const FormatTag to : {FormatTag::GPL, FormatTag::TXT, FormatTag::HEX})
        EXPECT_EQ(convertBytes(rgba, to).notes, std::vector<std::string>{}) << formatInfo(to).name;
    EXPECT_EQ(convertBytes(rgba, FormatTag::JASC).notes,
              std::vector<std::string>{"p.pal has 1 colour that is not opaque; a JASC-PAL file "
                                       "holds no alpha, so it is written opaque"});
}

// A name as long as a line may be is kept; one of 100 MB is refused at the line's bound,
// never read to its end.
TEST(GimpExtras, ANameIsBoundedByTheLine) {
    const std::string head = "GIMP Palette\n1 2 3 ";
    const std::string longest(1024 - std::string_view("1 2 3 ").size(), 'n');
    EXPECT_EQ(readBytes(head + longest + "\n").extras.names, std::vector<std::string>{longest});
    EXPECT_EQ(test::failureOf([&] { readBytes(head + longest + "n\n"); }),
              "p.pal, line 2: the line is longer than 1024 characters");

    ScratchFolder folder;
    {
        std::ofstream file(folder / "p.gpl", std::ios::binary);
        file << head;
        const std::string megabyte(1 << 20, 'n');
        for (int i = 0; i < 100; ++i)
            file << megabyte;
        file << "\n";
    }
    EXPECT_EQ(test::failureOf([&] {
                  readPalette({folder / "p.gpl", std::nullopt}, std::nullopt);
              }),
              "p.gpl, line 2: the line is longer than 1024 characters");
}

// Names too long for a line, or ill-formed UTF-8 that grows as it is made valid, are cut between
// characters where the line would pass what the reader takes, and said so; the file reads back
// with the cut names and converts into itself byte for byte.
TEST(TextExtras, NamesAreCutToTheLinesTheReaderTakes) {
    const auto times = [](std::string_view character, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += character;
        return text;
    };
    const std::string euro = "\xE2\x82\xAC";
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string euros = times(euro, 700);
    const std::string illFormed(600, '\xD5'); // each byte a U+FFFD of three bytes
    const struct {
        FormatTag format;
        PaletteExtras extras;
        std::string note;
        std::string name;               // the palette's name read back
        std::vector<std::string> names; // the first colours' names read back
    } cases[] = {
        // "Name: " leaves 1018 bytes; "RRR GGG BBB\t" 1012.
        {FormatTag::GPL,
         extrasOf(euros, 0, {"short", euros, illFormed}),
         "the palette's name and 2 colour names are cut short: a GIMP palette's lines hold at "
         "most 1024 characters",
         times(euro, 339),
         {"short", times(euro, 337), times(replacement, 337)}},
        // "RRR GGG BBB AAA\t" leaves 1008.
        {FormatTag::GPL,
         extrasOf("p", 0, {euros}, {255, 0}),
         "1 colour name is cut short: a GIMP palette's lines hold at most 1024 characters",
         "p",
         {times(euro, 336)}},
        // ";Palette Name: " leaves 1009.
        {FormatTag::TXT,
         extrasOf(illFormed, 0, {}),
         "the palette's name is cut short: a Paint.NET palette's lines hold at most 1024 "
         "characters",
         times(replacement, 336),
         {}},
    };
    for (const auto& [format, extras, note, name, names] : cases) {
        SCOPED_TRACE(note);
        std::vector<std::string> notes;
        const std::string bytes = paletteBytes(
            four, format, {.name = "out", .extras = &extras, .note = [&](const std::string& said) {
                               notes.push_back(said);
                           }});
        EXPECT_EQ(notes, std::vector<std::string>{note});
        const ReadResult read = readBytes(bytes, format);
        EXPECT_EQ(read.colours, four);
        EXPECT_EQ(read.extras.name, name);
        ASSERT_GE(read.extras.names.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(read.extras.names[i], names[i]) << "colour " << i;
        EXPECT_EQ(written(read.colours, read.extras, format), bytes);
    }
}

} // namespace
} // namespace tintmill
