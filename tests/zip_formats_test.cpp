// The palettes kept in zip archives: Krita's (kpl), Procreate's (swatches) and SwatchBooker's
// (sbz, only read). Their archives are built here by the tests' own zip writer, and the
// archives the library writes are taken apart by the tests' own reader.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tintmill {
namespace {

using namespace std::string_literals;

// Wraps the library's reader so each test gives only the bytes and an optional format. The default
// name "p" is why every expected failure in the hostile-archive cases begins with "p:".
ReadResult readBytes(const std::string& bytes, std::optional<FormatTag> format,
                     const std::string& name = "p") {
    return readPalette({.path = name, .bytes = bytes}, format);
}

// Builds a Krita palette archive. The mimetype member comes first and is stored unless the flag
// asks for it deflated, so reading can be tested both ways. The colour set and an empty profiles
// list are always deflated.
std::string kpl(const std::string& colourSet, bool mimetypeDeflated = false) {
    return test::zipArchive({{"mimetype", "krita/x-colorset", mimetypeDeflated},
                             {"colorset.xml", colourSet, true},
                             {"profiles.xml", "<Profiles/>", true}});
}

// Builds a Procreate archive whose single, deflated member is the JSON given.
std::string swatches(const std::string& json) {
    return test::zipArchive({{"Swatches.json", json, true}});
}

// Builds one Krita colour entry. The position is left out when empty, which gives an entry with no
// place.
std::string entry(const std::string& name, const std::string& colour,
                  const std::string& position = "") {
    return "<ColorSetEntry name=\"" + name + "\">" + colour + position + "</ColorSetEntry>";
}

// Builds Krita's position element, which the reader sorts by row and then by column.
std::string at(int row, int column) {
    return "<Position row=\"" + std::to_string(row) + "\" column=\"" + std::to_string(column) +
           "\"/>";
}

// Krita's colour sets as each version keeps them: the colour models, Lab's two scales, and
// the order of rows, columns and groups.
TEST(KritaPalettes, ReadAsKritaShowsThem) {
    const std::string red = "<RGB r=\"1\" g=\"0\" b=\"0\"/>";
    const std::string green = "<sRGB r=\"0\" g=\"1\" b=\"0\"/>";
    const std::string blue = "<RGB r=\"0\" g=\"0\" b=\"1\"/>";
    struct Case {
        std::string name;
        std::string colourSet;
        PaletteColours colours;
        std::vector<std::string> names;
    };
    // In the first case "a" sits at row 0 and "b" at row 1, so they come before "c", which has no
    // place, whatever their file order. In the second case the ungrouped "top" comes first even
    // though it is placed at (5, 5). Group "h" is then sorted by place, so h1 at (0, 0) precedes
    // h2 at (0, 1). In the CMYK case red is 255 × (1 − 0) × (1 − 0.5) = 127.5, which rounds to
    // 128. Gray 0.5 also gives 128. Lab L 100 gives white and L 0 gives black.
    const std::vector<Case> cases{
        {"placed by row and column, then those without a place",
         "<ColorSet version=\"2.0\" columns=\"2\">" + entry("c", blue) +
             entry("b", green, at(1, 0)) + entry("a", red, at(0, 1)) + "</ColorSet>",
         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
         {"a", "b", "c"}},
        {"the global group, then each group in file order",
         "<ColorSet version=\"2.0\"><Group name=\"g\">" + entry("g1", blue, at(0, 0)) + "</Group>" +
             entry("top", red, at(5, 5)) + "<Group name=\"h\">" + entry("h2", red, at(0, 1)) +
             entry("h1", green, at(0, 0)) + "</Group></ColorSet>",
         {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}},
         {"top", "g1", "h1", "h2"}},
        {"CMYK, Gray and Lab 2.0 (L 0 to 100, a and b -128 to 127)",
         "<ColorSet version=\"2.0\">" + entry("k", "<CMYK c=\"0\" m=\"1\" y=\"1\" k=\"0.5\"/>") +
             entry("g", "<Gray g=\"0.5\"/>") + entry("l", "<Lab L=\"100\" a=\"0\" b=\"0\"/>") +
             entry("d", "<Lab L=\"0\" a=\"0\" b=\"0\"/>") + "</ColorSet>",
         {{128, 0, 0}, {128, 128, 128}, {255, 255, 255}, {0, 0, 0}},
         {"k", "g", "l", "d"}},
        {"Lab 1.0, normalised: 0.50196 is a neutral a and b",
         "<ColorSet version=\"1.0\">" + entry("l", "<Lab L=\"1\" a=\"0.50196\" b=\"0.50196\"/>") +
             entry("d", "<Lab L=\"0\" a=\"0.50196\" b=\"0.50196\"/>") + "</ColorSet>",
         {{255, 255, 255}, {0, 0, 0}},
         {"l", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No format is passed, so these cases also check that the archive is recognised as Krita's
        // by its contents.
        const ReadResult read = readBytes(kpl(c.colourSet), std::nullopt);
        EXPECT_EQ(read.format, FormatTag::KPL);
        EXPECT_EQ(read.colours, c.colours);
        EXPECT_EQ(read.extras.names, c.names);
    }
}

TEST(KritaPalettes, AreToldByTheirMimetypeStoredOrDeflated) {
    const std::string colourSet = "<ColorSet version=\"2.0\" name=\"Ink\" columns=\"3\">" +
                                  entry("Rijksblauw", "<RGB r=\"0\" g=\"0\" b=\"1\"/>") +
                                  "</ColorSet>";
    // The mimetype is tried both stored and deflated, since an archive may hold it either way.
    for (const bool deflated : {false, true}) {
        SCOPED_TRACE(deflated);
        const ReadResult read = readBytes(kpl(colourSet, deflated), std::nullopt);
        EXPECT_EQ(read.format, FormatTag::KPL);
        EXPECT_EQ(read.extras.name, "Ink");
        // The palette's name and column count come from the ColorSet element's attributes.
        EXPECT_EQ(read.extras.columns, 3u);
    }
}

// Written as Krita writes it: the mimetype stored first, then the colour set, deflated, with
// the palette's name and columns and each colour's name and place; read back, all of it.
TEST(KritaPalettes, RoundTripNamesColumnsAndPlaces) {
    const PaletteColours colours{{255, 128, 0}, {1, 2, 3}, {0, 0, 0}, {254, 255, 253}};
    PaletteExtras extras;
    // The name holds "&" and angle brackets, and the colour names hold a quote, an empty name, a
    // tab and an emoji. All of these must be escaped in XML and come back unchanged.
    extras.name = "Zażółć & <gęślą>";
    extras.columns = 3;
    extras.names = {"Rijksblauw \"1\"", "", "tab\there", "🎨"};
    const std::string written =
        paletteBytes(colours, FormatTag::KPL, {.name = "file", .extras = &extras});
    // The written archive is taken apart with the tests' own reader, so its layout is checked on
    // its own terms and not only by the library reading back what it wrote.
    const std::vector<test::ZipMember> members = test::zipMembers(written);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].name, "mimetype");
    EXPECT_FALSE(members[0].deflated);
    EXPECT_EQ(members[0].content, "krita/x-colorset");
    EXPECT_EQ(members[1].name, "colorset.xml");
    EXPECT_TRUE(members[1].deflated);
    EXPECT_NE(members[1].content.find("version=\"2.0\""), std::string::npos);
    // The second colour is expected at row 1, column 0, which follows from three columns with four
    // colours placed in order.
    EXPECT_NE(members[1].content.find("<Position row=\"1\" column=\"0\"/>"), std::string::npos);
    EXPECT_EQ(members[2].name, "profiles.xml");

    const ReadResult read = readBytes(written, std::nullopt);
    EXPECT_EQ(read.format, FormatTag::KPL);
    EXPECT_EQ(read.colours, colours);
    // This skip comes after the colour check, so colours are still compared under Wine and only
    // the names are left unchecked.
    if (test::underWine())
        GTEST_SKIP() << "Wine's XmlLite reads a tab written as &#9; in an attribute as a space";
    EXPECT_EQ(read.extras, extras);
}

TEST(ProcreatePalettes, RoundTripTheNameAndAlpha) {
    const PaletteColours colours{{255, 128, 0}, {1, 2, 3}, {0, 0, 0}, {255, 255, 255}};
    PaletteExtras extras;
    extras.name = "Grün";
    // The alphas cover both ends and their neighbours, so rounding at 0 and 255 is exercised.
    extras.alpha = {0, 1, 254, 255};
    const std::string written =
        paletteBytes(colours, FormatTag::SWATCHES, {.name = "file", .extras = &extras});
    const std::vector<test::ZipMember> members = test::zipMembers(written);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, "Swatches.json");
    const ReadResult read = readBytes(written, std::nullopt);
    EXPECT_EQ(read.format, FormatTag::SWATCHES);
    EXPECT_EQ(read.colours, colours);
    EXPECT_EQ(read.extras, extras);
}

// Empty slots are skipped; a palette is an object or a list of one; Display P3 is brought
// into sRGB, the colours outside it clipped and counted.
TEST(ProcreatePalettes, ReadSlotsAndDisplayP3) {
    // The null slots are skipped. The colour comes out as HSB red and not from its components of
    // 9, 9, 9, so with colorSpace 0 the hue, saturation and brightness are what is read.
    const ReadResult object = readBytes(
        swatches("{\"name\":\"o\",\"swatches\":[null,{\"hue\":0,\"saturation\":1,"
                 "\"brightness\":1,\"alpha\":1,\"colorSpace\":0,\"components\":[9,9,9]},null]}"),
        std::nullopt);
    EXPECT_EQ(object.colours, (PaletteColours{{255, 0, 0}}));
    EXPECT_EQ(object.extras.name, "o");

    // Here the file is a list holding one palette object, not a bare object. The name
    // "p3.swatches" appears as the prefix of the note.
    const ReadResult p3 = readBytes(
        swatches("[{\"swatches\":[{\"hue\":0,\"saturation\":1,\"brightness\":1,\"colorSpace\":1},"
                 "{\"hue\":0,\"saturation\":0,\"brightness\":1,\"colorSpace\":1},"
                 "{\"hue\":0.3333333,\"saturation\":1,\"brightness\":1,\"colorSpace\":1}]}]"),
        std::nullopt, "p3.swatches");
    // P3's red and green lie outside sRGB; white is white in both.
    EXPECT_EQ(p3.colours, (PaletteColours{{255, 0, 0}, {255, 255, 255}, {0, 255, 0}}));
    // Only the two colours that are clipped are counted; white converts without clipping and is
    // not counted.
    EXPECT_EQ(p3.notes, std::vector<std::string>{"p3.swatches: 2 of its Display P3 colours lie "
                                                 "outside sRGB and are clipped to it"});
    // A grey is the same grey in both.
    const ReadResult grey =
        readBytes(swatches("[{\"swatches\":[{\"hue\":0,\"saturation\":0,\"brightness\":0.6,"
                           "\"colorSpace\":1}]}]"),
                  std::nullopt);
    // A brightness of 0.6 gives 0.6 × 255 = 153 on each channel. A grey needs no clipping, so no
    // note is added.
    EXPECT_EQ(grey.colours, (PaletteColours{{153, 153, 153}}));
    EXPECT_TRUE(grey.notes.empty());
}

TEST(ProcreatePalettes, HoldThirtyColours) {
    // Thirty colours, the limit, must be written and read back in full. Thirty-one must be
    // refused.
    const PaletteColours thirty(30, {1, 2, 3});
    EXPECT_EQ(readBytes(paletteBytes(thirty, FormatTag::SWATCHES, "p"), FormatTag::SWATCHES)
                  .colours.size(),
              30u);
    const std::string refusal = test::failureOf([] {
        paletteBytes(PaletteColours(31, {1, 2, 3}), FormatTag::SWATCHES, "p");
    });
    // Only the start of the message is fixed, so whatever follows the semicolon can change without
    // breaking the test.
    EXPECT_TRUE(
        refusal.starts_with("the palette holds 31 colours, more than a Procreate file holds (30);"))
        << refusal;
}

TEST(SwatchBookerBooks, AreReadInTheBooksOrderAndNeverWritten) {
    // Red holds both Lab and RGB values, and the expected 255, 0, 0 shows that its RGB values are
    // taken. Material "k" is placed twice, so a material can appear more than once. The group,
    // break and spacer add no colours of their own.
    const std::string book =
        "<?xml version=\"1.0\"?><SwatchBook version=\"0.7\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><metadata><dc:title>Book</dc:title>"
        "</metadata><materials>"
        "<color><metadata><dc:identifier>r</dc:identifier><dc:title>Red</dc:title></metadata>"
        "<values model=\"Lab\">50 0 0</values><values model=\"RGB\">1 0 0</values></color>"
        "<color><metadata><dc:identifier>k</dc:identifier><dc:title>Ink</dc:title></metadata>"
        "<values model=\"CMYK\">0 0 0 1</values></color>"
        "<color><metadata><dc:identifier>g</dc:identifier><dc:title>Grey</dc:title></metadata>"
        "<values model=\"GRAY\">1</values></color>"
        "</materials><book columns=\"4\"><swatch material=\"k\"/><group><metadata><dc:title>G"
        "</dc:title></metadata><swatch material=\"r\"/><break/><swatch material=\"g\"/></group>"
        "<spacer/><swatch material=\"k\"/></book></SwatchBook>";
    const ReadResult read =
        readBytes(test::zipArchive({{"swatchbook.xml", book, true}}), std::nullopt);
    EXPECT_EQ(read.format, FormatTag::SBZ);
    // The colours follow the book's swatch order (k, r, g, k), not the order of the materials.
    // CMYK 0 0 0 1 is black and GRAY 1 is white.
    EXPECT_EQ(read.colours, (PaletteColours{{0, 0, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 0}}));
    EXPECT_EQ(read.extras.names, (std::vector<std::string>{"Ink", "Red", "Grey", "Ink"}));
    EXPECT_EQ(read.extras.name, "Book");
    EXPECT_EQ(read.extras.columns, 4u);

    EXPECT_FALSE(isWritable(FormatTag::SBZ));
    // Both the direct writer and conversion to this format must refuse with the same message.
    EXPECT_EQ(test::failureOf([] {
                  paletteBytes({{1, 2, 3}}, FormatTag::SBZ, "p");
              }),
              "SwatchBooker files are only read, never written");
    EXPECT_EQ(test::failureOf([] {
                  convertPalette({.path = "p.gpl", .bytes = "GIMP Palette\n1 2 3\n"}, std::nullopt,
                                 FormatTag::SBZ, {});
              }),
              "SwatchBooker files are only read, never written");
}

// Archives that lie about themselves are refused in words, before anything is set aside for
// what they claim.
TEST(ZipArchives, HostileArchivesAreRefused) {
    const std::string honest = swatches("[{\"swatches\":[{\"hue\":0,\"saturation\":0,"
                                        "\"brightness\":0}]}]");
    // An archive with no archive comment ends with the 22-byte end-of-central-directory record, so
    // this is where that record begins.
    const std::size_t endAt = honest.size() - 22;
    // This finds the first central directory header by its signature. The cases below patch fields
    // at offsets from it.
    const std::size_t directoryAt = honest.find("PK\x01\x02"s);
    // Overwrites bytes in place on a copy, so the archive keeps its length and only the chosen
    // field changes.
    const auto patched = [&](std::size_t offset, const std::string& bytes) {
        std::string copy = honest;
        copy.replace(offset, bytes.size(), bytes);
        return copy;
    };
    // There are 1025 filler members plus Swatches.json, so the directory counts 1026 members, two
    // over the limit of 1024.
    std::vector<test::ZipMember> many;
    for (int i = 0; i < 1025; ++i)
        many.push_back({"m" + std::to_string(i), ""});
    many.push_back({"Swatches.json", "[]"});
    struct Case {
        std::string name;
        std::string bytes;
        std::string failure;
    };
    // These patch the end record's member counts and the directory's starting offset. In the
    // central directory header they patch the compressed size and the local header's offset. The
    // damaged-member case alters a byte just inside the deflated data, which begins after the
    // 30-byte local header and the 13-byte name. 42 << 20 is 44040192, above 1024 KiB. 16 << 20 is
    // 16777216, and that Krita member is refused for how far it would inflate.
    const std::vector<Case> cases{
        {"a directory that counts more members than it holds", patched(endAt + 8, "\x09\0\x09\0"s),
         "p: the archive's directory counts 9 members, more than its 59 bytes hold"},
        {"a directory past the end of the file", patched(endAt + 16, "\xff\xff\0\0"s),
         "p: the archive's directory runs past the end of the file"},
        {"a member whose data runs past the file", patched(directoryAt + 20, "\xff\xff\0\0"s),
         "p: the member \"Swatches.json\"'s 65535 bytes run past the end of the members"},
        {"a member whose local header is not where the directory says",
         patched(directoryAt + 42, "\x05\0\0\0"s),
         "p: the member \"Swatches.json\" has no local header where the directory says"},
        {"a damaged member", patched(30 + 13 + 2, "\x7f"s),
         "p: the member \"Swatches.json\" does not inflate to the 56 bytes it declares"},
        {"too many members", test::zipArchive(many),
         "p: the archive's directory counts 1026 members, more than the 1024 any palette's "
         "archive holds"},
        {"a zip bomb", test::zipBomb("Swatches.json", 42 << 20, 42 << 20),
         "p: the member \"Swatches.json\" says it holds 44040192 bytes, more than the 1024 KiB "
         "any palette needs"},
        {"a zip bomb of a Krita palette", test::zipBomb("colorset.xml", 16 << 20, 16 << 20),
         "p: the member \"colorset.xml\" would inflate 16310 bytes to 16777216, more than any "
         "palette's file compresses: a zip bomb"},
        {"a member that inflates past the size it declares",
         test::zipBomb("Swatches.json", 1 << 20, 1000),
         "p: the member \"Swatches.json\" does not inflate to the 1000 bytes it declares"},
        {"no end record", honest.substr(0, endAt),
         "p: the archive has no end record for its directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Krita bomb must be read as Krita, since its only member is colorset.xml. Every other
        // case is read as a Procreate file.
        const FormatTag format =
            c.name.find("Krita") != std::string::npos ? FormatTag::KPL : FormatTag::SWATCHES;
        EXPECT_EQ(test::failureOf([&] { readBytes(c.bytes, format); }), c.failure);
    }
}

TEST(ZipArchives, ThatHoldNoPaletteAreSaidSo) {
    // The archive is valid, but its only member is no palette file.
    const std::string archive = test::zipArchive({{"readme.txt", "hello", true}});
    // Without a format the message points to the help listing. When Krita is asked for, it names
    // the member that is missing.
    EXPECT_EQ(test::failureOf([&] { readBytes(archive, std::nullopt, "notes.zip"); }),
              "notes.zip is a zip archive that holds no palette; tintmill-convert --help lists "
              "the formats it reads");
    EXPECT_EQ(test::failureOf([&] { readBytes(archive, FormatTag::KPL, "notes.zip"); }),
              "notes.zip is a zip archive that holds no palette: it has no colorset.xml");
}

} // namespace
} // namespace tintmill
