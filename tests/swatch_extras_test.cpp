// The colour names of Adobe's swatch formats, ASE and ACO: UTF-16BE units made UTF-8 and back,
// surrogate pairs and the units that break them, "#rrggbb" for a colour without a name, and
// lengths that lie. The files are built here unit by unit, apart from the program's writers.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tintmill {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Units = std::vector<char16_t>;

std::string bigEndian(std::uint32_t value, int byteCount) {
    std::string bytes;
    for (int i = byteCount - 1; i >= 0; --i)
        bytes += static_cast<char>(value >> (8 * i) & 0xff);
    return bytes;
}

std::string unitBytes(const Units& units) {
    std::string bytes;
    for (const char16_t unit : units)
        bytes += bigEndian(unit, 2);
    return bytes;
}

Units ascii(std::string_view text) {
    return Units(text.begin(), text.end());
}

// A name with its terminating zero, as both formats write it.
Units terminated(Units units) {
    units.push_back(0);
    return units;
}

// A global RGB colour block of our written form, holding `name` as it is (a zero included
// only where given), each channel the float v/255.
std::string aseColour(const PaletteEntry& colour, const Units& name) {
    std::string body =
        bigEndian(static_cast<std::uint32_t>(name.size()), 2) + unitBytes(name) + "RGB ";
    for (const unsigned char value : {colour.red, colour.green, colour.blue})
        body += bigEndian(std::bit_cast<std::uint32_t>(static_cast<float>(value / 255.0)), 4);
    body += bigEndian(0, 2); // global
    return bigEndian(1, 2) + bigEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

std::string aseFile(const std::vector<std::string>& blocks) {
    std::string bytes =
        "ASEF" + bigEndian(0x00010000, 4) + bigEndian(static_cast<std::uint32_t>(blocks.size()), 4);
    for (const std::string& block : blocks)
        bytes += block;
    return bytes;
}

std::string aseGroupStart(const Units& name) {
    const std::string body =
        bigEndian(static_cast<std::uint32_t>(name.size()), 2) + unitBytes(name);
    return bigEndian(0xC001, 2) + bigEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

const std::string aseGroupEnd = bigEndian(0xC002, 2) + bigEndian(0, 4);

struct Named {
    PaletteEntry colour;
    Units name; // as the file holds it, its zero included where there is one
};

// An ACO file of our written form: a version-1 section, then a version-2 section naming each
// colour, RGB of v*257.
std::string acoFile(const std::vector<Named>& colours) {
    std::string bytes;
    for (const unsigned version : {1u, 2u}) {
        bytes += bigEndian(version, 2) + bigEndian(static_cast<std::uint32_t>(colours.size()), 2);
        for (const Named& named : colours) {
            bytes += bigEndian(0, 2);
            for (const unsigned char value :
                 {named.colour.red, named.colour.green, named.colour.blue})
                bytes += bigEndian(value * 257u, 2);
            bytes += bigEndian(0, 2);
            if (version == 2)
                bytes += bigEndian(static_cast<std::uint32_t>(named.name.size()), 4) +
                         unitBytes(named.name);
        }
    }
    return bytes;
}

std::string aseOf(const std::vector<Named>& colours) {
    std::vector<std::string> blocks;
    for (const Named& named : colours)
        blocks.push_back(aseColour(named.colour, named.name));
    return aseFile(blocks);
}

ReadResult read(const std::string& bytes, FormatTag from) {
    return readPalette({"p.pal", bytes}, from);
}

const PaletteEntry orange{255, 128, 0};
const PaletteEntry dark{1, 2, 3};
const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD

// Names in UTF-8 of one to four bytes a character, the last a surrogate pair in UTF-16.
struct NameCase {
    const char* label;
    std::string utf8;
    Units units;
};

const NameCase names[] = {
    {"one byte", "A", {0x41}},
    {"two bytes", "\xC3\xA9", {0xE9}},
    {"three bytes", "\xE2\x82\xAC", {0x20AC}},
    {"four bytes, a surrogate pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
    {"Polish and emoji",
     "Zielo\xC5\x84 \xF0\x9F\x8C\xB2",
     {'Z', 'i', 'e', 'l', 'o', 0x144, ' ', 0xD83C, 0xDF32}},
};

TEST(SwatchNames, ReadFromUnitsAsUtf8) {
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.label);
        const std::vector<Named> colours{{orange, terminated(c.units)}, {dark, terminated({'b'})}};
        for (const auto& [format, bytes] : {std::pair{FormatTag::ASE, aseOf(colours)},
                                            std::pair{FormatTag::ACO, acoFile(colours)}}) {
            SCOPED_TRACE(std::string(formatTagText(format)));
            const ReadResult result = read(bytes, format);
            EXPECT_EQ(result.colours, (PaletteColours{orange, dark}));
            EXPECT_EQ(result.extras.names, (std::vector<std::string>{c.utf8, "b"}));
        }
    }
}

// Units that are no well-formed UTF-16, and names that are none.
TEST(SwatchNames, IllFormedUnitsAndNamelessColours) {
    const struct {
        const char* label;
        Units units;
        std::string name;
    } cases[] = {
        {"a high surrogate before a letter", terminated({0xD83D, 'A'}), replacement + "A"},
        {"a low surrogate alone", terminated({'A', 0xDE00, 'B'}), "A" + replacement + "B"},
        {"a high surrogate at the end", terminated({'A', 0xD83D}), "A" + replacement},
        {"a high surrogate at the end, without the zero", {'A', 0xD83D}, "A" + replacement},
        {"two high surrogates, then a low", terminated({0xD83D, 0xD83D, 0xDE00}),
         replacement + "\xF0\x9F\x98\x80"},
        {"a pair the wrong way round", terminated({0xDE00, 0xD83D}), replacement + replacement},
        {"units after the zero ignored", {'A', 0, 'B', 0}, "A"},
        {"without its zero", {'A', 'B'}, "AB"},
        {"only the zero", {0}, ""},
        {"no units at all", {}, ""},
        {"the colour's own #rrggbb: no name", terminated(ascii("#ff8000")), ""},
        {"the colour's own in capitals: a name", terminated(ascii("#FF8000")), "#FF8000"},
        {"another colour's #rrggbb: a name", terminated(ascii("#010203")), "#010203"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<Named> colours{{dark, terminated({'d'})}, {orange, c.units}};
        const std::vector<std::string> expected{"d", c.name};
        EXPECT_EQ(read(aseOf(colours), FormatTag::ASE).extras.names, expected);
        EXPECT_EQ(read(acoFile(colours), FormatTag::ACO).extras.names, expected);
    }
}

// A group's name is no part of its colours' names; colours without one stay without.
TEST(SwatchNames, GroupsLeaveTheNamesAlone) {
    const std::string bytes = aseFile({aseColour(dark, terminated(ascii("first"))),
                                       aseGroupStart(terminated(ascii("Warm"))),
                                       aseColour(orange, terminated(ascii("Rijksblauw"))),
                                       aseColour(orange, terminated(ascii("#ff8000"))), aseGroupEnd,
                                       aseColour(dark, terminated(ascii("last")))});
    const ReadResult result = read(bytes, FormatTag::ASE);
    EXPECT_EQ(result.colours.size(), 4u);
    EXPECT_EQ(result.extras.names, (std::vector<std::string>{"first", "Rijksblauw", "", "last"}));
}

// Written: each name in UTF-16BE with its terminating zero; a colour without one "#rrggbb",
// exactly as before names were kept; ill-formed UTF-8 a U+FFFD for each broken part, and a
// zero inside a name too, as a reader would end the name there.
TEST(SwatchNames, WrittenAsUnitsWithTheirZero) {
    PaletteColours colours;
    PaletteExtras extras;
    std::vector<Named> expected;
    for (const NameCase& c : names) {
        colours.push_back(orange);
        extras.names.push_back(c.utf8);
        expected.push_back({orange, terminated(c.units)});
    }
    colours.push_back(dark);
    extras.names.push_back("");
    expected.push_back({dark, terminated(ascii("#010203"))});
    colours.push_back(dark);
    extras.names.push_back("a\xFF"
                           "b\xED\xA0\x80");
    expected.push_back({dark, terminated({'a', 0xFFFD, 'b', 0xFFFD, 0xFFFD, 0xFFFD})});
    colours.push_back(dark);
    extras.names.push_back(std::string("a\0b", 3));
    expected.push_back({dark, terminated({'a', 0xFFFD, 'b'})});

    const WriteOptions options{.name = "p", .extras = &extras};
    EXPECT_EQ(paletteBytes(colours, FormatTag::ASE, options), aseOf(expected));
    EXPECT_EQ(paletteBytes(colours, FormatTag::ACO, options), acoFile(expected));
    // Without any names, the bytes of the fixtures that name every colour "#rrggbb".
    const PaletteColours two{orange, dark};
    EXPECT_EQ(paletteBytes(two, FormatTag::ASE, "p"), test::aseBytes(two));
    EXPECT_EQ(paletteBytes(two, FormatTag::ACO, "p"), test::acoBytes(two));
}

// Each format into itself, and each into the other, keeps the names; a file of our written
// form comes back byte for byte.
TEST(SwatchNames, KeptThroughAseAndAco) {
    std::vector<Named> colours;
    std::vector<std::string> expected;
    for (const NameCase& c : names) {
        colours.push_back({orange, terminated(c.units)});
        expected.push_back(c.utf8);
    }
    colours.push_back({dark, terminated(ascii("#010203"))});
    expected.push_back("");
    const std::string ase = aseOf(colours);
    const std::string aco = acoFile(colours);
    test::ScratchFolder folder;
    test::writeFile(folder / "in.ase", ase);
    test::writeFile(folder / "in.aco", aco);
    test::convertFile(folder / "in.ase", std::nullopt, folder / "out.ase", FormatTag::ASE);
    test::convertFile(folder / "in.aco", std::nullopt, folder / "out.aco", FormatTag::ACO);
    EXPECT_EQ(test::readFile(folder / "out.ase"), ase);
    EXPECT_EQ(test::readFile(folder / "out.aco"), aco);
    test::convertFile(folder / "in.ase", std::nullopt, folder / "via.aco", FormatTag::ACO);
    test::convertFile(folder / "in.aco", std::nullopt, folder / "via.ase", FormatTag::ASE);
    EXPECT_EQ(test::readFile(folder / "via.aco"), aco);
    EXPECT_EQ(test::readFile(folder / "via.ase"), ase);
    EXPECT_EQ(readPalette({folder / "via.aco", std::nullopt}, std::nullopt).extras.names, expected);
}

// Files without names convert as they always did: the fixtures' "#rrggbb", and ACO files of a
// version-1 section alone, which holds none.
TEST(SwatchNames, FilesWithoutNamesAsBefore) {
    const PaletteColours two{orange, dark};
    std::string versionOne = test::acoBytes(two);
    versionOne.resize(4 + 2 * 10);
    for (const auto& [label, format, bytes] :
         {std::tuple{"ASE", FormatTag::ASE, test::aseBytes(two)},
          std::tuple{"ACO", FormatTag::ACO, test::acoBytes(two)},
          std::tuple{"ACO version 1", FormatTag::ACO, versionOne}}) {
        SCOPED_TRACE(label);
        const ReadResult result = read(bytes, format);
        EXPECT_EQ(result.colours, two);
        EXPECT_FALSE(result.extras.hasNames());
        for (const FormatTag to : {FormatTag::ASE, FormatTag::ACO}) {
            EXPECT_EQ(convertPalette({"p.pal", bytes}, format, to, {.name = "p"}).bytes,
                      to == FormatTag::ASE ? test::aseBytes(two) : test::acoBytes(two));
        }
    }
}

// A name's length is checked against its block and the file before anything is read for it.
TEST(SwatchNames, LengthsThatLieAreRefused) {
    std::string acoPastTheEnd = acoFile({{orange, terminated(ascii("ab"))}});
    acoPastTheEnd.replace(4 + 10 + 4 + 10, 4, bigEndian(0x10, 4)); // 16 units, 3 there
    std::string asePastTheBlock = aseOf({{orange, terminated(ascii("ab"))}});
    asePastTheBlock.replace(12 + 6, 2, bigEndian(0xFFFF, 2));
    std::string asePastTheEnd = asePastTheBlock;
    asePastTheEnd.replace(12 + 2, 4, bigEndian(0x20000, 4));
    const struct {
        const char* label;
        FormatTag format;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"ACO, past the end of the file", FormatTag::ACO, acoPastTheEnd,
         "p.pal, offset 18: colour 1's name of 16 characters runs past the end of the file"},
        {"ASE, past its block", FormatTag::ASE, asePastTheBlock,
         "p.pal, offset 12: colour 1 (block 1): its name of 65535 characters runs past its "
         "block"},
        {"ASE, a block past the end of the file", FormatTag::ASE, asePastTheEnd,
         "p.pal, offset 12: colour 1 (block 1): its 131072 bytes run past the end of the file"},
    };
    test::ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::writeFile(folder / "p.pal", c.bytes);
        EXPECT_EQ(test::failureOf([&] {
                      readPalette({folder / "p.pal", std::nullopt}, c.format);
                  }),
                  c.message);
    }
}

// Names longer than a format holds are cut, whole characters only, and said to be; what is
// written reads back.
TEST(SwatchNames, NamesPastWhatAFormatHoldsAreCut) {
    // ASE counts a name's units in 16 bits: 65534 and the zero.
    const std::string emoji = "\xF0\x9F\x98\x80";
    std::string longName = "x"; // so that the cut falls inside a pair
    for (int i = 0; i < 40000; ++i)
        longName += emoji;
    PaletteExtras extras;
    extras.names = {longName, "short"};
    std::vector<std::string> notes;
    const WriteOptions options{
        .name = "p", .extras = &extras, .note = [&](const std::string& s) { notes.push_back(s); }};
    const PaletteColours two{orange, dark};
    ReadResult back = read(paletteBytes(two, FormatTag::ASE, options), FormatTag::ASE);
    std::string held = "x";
    for (int i = 0; i < (65534 - 1) / 2; ++i)
        held += emoji;
    EXPECT_EQ(back.extras.names, (std::vector<std::string>{held, "short"}));
    EXPECT_EQ(notes, std::vector<std::string>{
                         "1 colour name is cut to 65534 UTF-16 units, the most an ASE name holds"});

    // ACO's reader takes 16 MiB of names (16,777,216 bytes). Two names of 3.5 Mi units take
    // 2 x 7,340,034 bytes with their zeros; the colours after the third keep the 16 bytes of a
    // "#rrggbb" and its zero each (48), which leaves the third 2,097,100 bytes: 1,048,549
    // units and its zero. The fourth is cut to the 7 units of its own 16 bytes.
    notes.clear();
    const std::string big(7 << 19, 'n');
    extras.names = {big, big, "", big, big, "last"};
    const PaletteColours six(6, dark);
    back = read(paletteBytes(six, FormatTag::ACO, options), FormatTag::ACO);
    EXPECT_EQ(back.extras.names, (std::vector<std::string>{big, big, "", big.substr(0, 1'048'549),
                                                           "nnnnnnn", "last"}));
    EXPECT_EQ(notes, std::vector<std::string>{"2 colour names are cut short: an ACO file's names "
                                              "hold at most 16 MiB"});
}

// The names in the real ASE and ACO files, read here from their bytes (all of them ASCII),
// come through each format into itself.
std::vector<std::string> asciiNames(const std::string& bytes, bool ase) {
    const auto at = [&](std::size_t offset, int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
        return value;
    };
    const auto name = [&](std::size_t offset, std::size_t units) {
        std::string text;
        for (std::size_t i = 0; i < units; ++i) {
            const std::uint32_t unit = at(offset + 2 * i, 2);
            if (unit == 0)
                break;
            EXPECT_LT(unit, 0x80u) << "a name that is not ASCII, at " << offset;
            text += static_cast<char>(unit);
        }
        return text;
    };
    std::vector<std::string> names;
    if (ase) {
        std::size_t pos = 12;
        for (std::uint32_t block = at(8, 4); block > 0; --block) {
            if (at(pos, 2) == 1)
                names.push_back(name(pos + 8, at(pos + 6, 2)));
            pos += 6 + at(pos + 2, 4);
        }
    } else {
        const std::uint32_t count = at(2, 2);
        std::size_t pos = 4 + 10 * count + 4; // the version-2 section's first colour
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t units = at(pos + 10, 4);
            names.push_back(name(pos + 14, units));
            pos += 14 + 2 * units;
        }
    }
    return names;
}

TEST(SwatchNames, RealFilesKeepTheirNames) {
    const char* folderSetting = std::getenv("TINTMILL_REAL_PALETTES");
    const fs::path folder = folderSetting ? folderSetting : "";
    if (folder.empty() || !fs::is_directory(folder))
        GTEST_SKIP() << "the real palettes are not here (TINTMILL_REAL_PALETTES=\""
                     << folder.string() << "\")";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const bool ase = name.starts_with("ase");
        if (!ase && !name.starts_with("aco"))
            continue;
        SCOPED_TRACE(name);
        ++files;
        const FormatTag format = ase ? FormatTag::ASE : FormatTag::ACO;
        const std::vector<std::string> expected = asciiNames(test::readFile(entry.path()), ase);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(readPalette({entry.path(), std::nullopt}, std::nullopt).extras.names, expected);
        test::ScratchFolder scratch;
        test::convertFile(entry.path(), std::nullopt, scratch / "out", format);
        EXPECT_EQ(readPalette({scratch / "out", std::nullopt}, format).extras.names, expected);
    }
    EXPECT_EQ(files, 3) << "real ASE and ACO files";
}

} // namespace
} // namespace tintmill
