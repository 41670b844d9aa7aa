// Adobe's swatch formats, ASE and ACO: each colour model and space brought to sRGB, groups
// and sections, Photoshop's trailer, and files whose counts and lengths lie. The fixtures
// are built here field by field.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>

namespace tintmill {
namespace {

using namespace std::string_literals;

// Writes the low `byteCount` bytes of `value`, most significant first, and drops any higher bytes.
// So bigEndian(1000, 2) gives 0x03 0xE8, and bigEndian(0x00010000, 4) gives 0x00 0x01 0x00 0x00.
// Every length, count and float in the fixtures goes through it.
std::string bigEndian(std::uint32_t value, int byteCount) {
    std::string bytes;
    for (int i = byteCount - 1; i >= 0; --i)
        bytes += static_cast<char>(value >> (8 * i) & 0xff);
    return bytes;
}

// An ASCII name in UTF-16BE with its terminating zero.
std::string utf16Name(std::string_view name) {
    // Each character becomes a zero byte followed by itself. So "c" is the four bytes 0 'c' 0 0,
    // and an empty name is the two-byte terminator alone.
    std::string units;
    for (const char c : name)
        units += bigEndian(static_cast<unsigned char>(c), 2);
    return units + bigEndian(0, 2);
}

std::string floats(std::initializer_list<float> values) {
    std::string bytes;
    for (const float value : values)
        bytes += bigEndian(std::bit_cast<std::uint32_t>(value), 4);
    return bytes;
}

// The length counts the body only, not the six bytes of type and length in front of it, so an
// empty body makes a six-byte block.
std::string aseBlock(unsigned type, const std::string& body) {
    return bigEndian(type, 2) + bigEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// A colour block: its name, model, values and type (2: normal).
std::string aseColour(std::string_view model, std::initializer_list<float> values,
                      std::string_view name = "c", unsigned type = 2) {
    // The name's length counts UTF-16 units including the terminator, so the default "c" gives 2
    // and four name bytes. An RGB colour's body is then 2 + 4 + 4 + 12 + 2 = 24 bytes, and its
    // block is 30 bytes. The refusal cases work their offsets from that size.
    return aseBlock(0x0001, bigEndian(static_cast<std::uint32_t>(name.size() + 1), 2) +
                                utf16Name(name) + std::string(model) + floats(values) +
                                bigEndian(type, 2));
}

// A group's start holds only its name, in the same length-prefixed form as a colour's, with no
// model or values.
std::string groupStart(std::string_view name) {
    return aseBlock(0xC001,
                    bigEndian(static_cast<std::uint32_t>(name.size() + 1), 2) + utf16Name(name));
}

// The block that closes a group: type 0xC002 with no body, six bytes in all.
const std::string groupEnd = aseBlock(0xC002, "");

// An ASE file of `blocks`, declaring `count` blocks (by default as many as there are).
std::string aseFile(const std::vector<std::string>& blocks,
                    std::optional<std::uint32_t> count = std::nullopt) {
    // The header is 12 bytes: the signature, version 1.0 as 0x00010000, and the block count. The
    // blocks follow as given, so a file of one RGB colour is 12 + 30 = 42 bytes.
    std::string bytes = "ASEF" + bigEndian(0x00010000, 4) +
                        bigEndian(count.value_or(static_cast<std::uint32_t>(blocks.size())), 4);
    for (const std::string& block : blocks)
        bytes += block;
    return bytes;
}

// One entry of an ACO section: its colour-space number and four values, each written as 16 bits.
struct AcoColour {
    unsigned space;
    // The values are held wider than 16 bits so that a negative value can be given as 0x10000
    // minus its size. For example, 0x10000 - 2000 writes 63536, which the Lab case expects to be
    // read as -2000.
    std::array<std::uint32_t, 4> values;
};

// A section of `version`, its colours named "n" in version 2.
std::string acoSection(unsigned version, const std::vector<AcoColour>& colours,
                       std::optional<std::uint32_t> count = std::nullopt) {
    // The version and the count take two bytes each, so a count above 0xFFFF would lose its high
    // bits. Each entry is 10 bytes. Version 2 adds a four-byte name length of 2 and "n" in four
    // bytes, 18 bytes in all. A version-1 section of one colour is therefore 14 bytes, and of two
    // colours 24.
    std::string bytes = bigEndian(version, 2) +
                        bigEndian(count.value_or(static_cast<std::uint32_t>(colours.size())), 2);
    for (const AcoColour& colour : colours) {
        bytes += bigEndian(colour.space, 2);
        for (const std::uint32_t value : colour.values)
            bytes += bigEndian(value, 2);
        // Only version 2 carries names; a version-1 entry is its ten bytes alone.
        if (version == 2)
            bytes += bigEndian(2, 4) + utf16Name("n");
    }
    return bytes;
}

// Renders the colours as their count, a colon, and each colour's red, green and blue, e.g. "2: 255
// 0 0, 127 128 0". An empty palette gives "0:".
std::string shown(const PaletteColours& colours) {
    std::string text = std::to_string(colours.size()) + ":";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        text += (i == 0 ? " " : ", ") + std::to_string(colours[i].red) + ' ' +
                std::to_string(colours[i].green) + ' ' + std::to_string(colours[i].blue);
    }
    return text;
}

// The colours read from `bytes` and the notes that go with them, or the message.
std::string readOutcome(const std::string& bytes, std::optional<FormatTag> from) {
    // The bytes go to a file named p.pal, which is why every expected message and note begins with
    // that name.
    test::ScratchFolder folder;
    test::writeFile(folder / "p.pal", bytes);
    std::string outcome;
    // The outcome is built inside the lambda, so a read that fails leaves it partial. Any text
    // from test::failureOf other than "no failure" is returned in its place.
    const std::string failure = test::failureOf([&] {
        const ReadResult result = readPalette({folder / "p.pal", std::nullopt}, from);
        outcome = shown(result.colours);
        for (const std::string& note : result.notes)
            outcome += " (" + note + ")";
    });
    return failure == "no failure" ? outcome : failure;
}

// One read: a label for the trace, the file's bytes, and the expected text, which is either the
// colours and notes or the failure message.
struct ReadCase {
    const char* name;
    std::string bytes;
    std::string outcome;
};

// SCOPED_TRACE tags each failure with its case's name, and EXPECT_EQ lets the loop go on, so one
// bad case does not hide the rest. The same `from` goes to every read; nullopt leaves the format
// to detection.
void runCases(std::optional<FormatTag> from, const std::vector<ReadCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readOutcome(c.bytes, from), c.outcome);
    }
}

// The expected text for a palette past maxPaletteColours. The ASE refusal case puts it after the
// offset of the first block beyond the limit.
const std::string moreThanTheLimit = "the palette holds more than " +
                                     std::to_string(maxPaletteColours) + " colours; at most " +
                                     std::to_string(maxPaletteColours) + " can be converted";

// Lab values and the sRGB colours they are (D50, Bradford to D65), worked out apart from the
// program with the published D50-to-sRGB matrix.
TEST(AseSwatches, ReadEachModel) {
    // No format is given, so detection must take each file as ASE. Rounding and clipping work on
    // 255 times the value: 0.5 gives 127.5 and so 128. CMYK 0.5, 0.25, 0, 0.5 gives 255 x 0.5 x
    // 0.5 = 63.75 for red, so 64, then 95.625 and 127.5, so 96 and 128.
    runCases(
        std::nullopt,
        {
            {"RGB, rounded to the nearest", aseFile({aseColour("RGB ", {0.2f, 0.5f, 0.9f})}),
             "1: 51 128 229"},
            {"RGB beyond 0 to 1, clipped", aseFile({aseColour("RGB ", {1.5f, -0.2f, 1.0f})}),
             "1: 255 0 255"},
            {"Gray in any case",
             aseFile(
                 {aseColour("Gray", {0.5f}), aseColour("GRAY", {1.0f}), aseColour("gray", {0.0f})}),
             "3: 128 128 128, 255 255 255, 0 0 0"},
            {"CMYK as 255 (1 - c) (1 - k)",
             aseFile({aseColour("CMYK", {0, 0, 0, 0}), aseColour("CMYK", {1, 0, 0, 0}),
                      aseColour("CMYK", {0.5f, 0.25f, 0, 0.5f}), aseColour("CMYK", {0, 0, 0, 1})}),
             "4: 255 255 255, 0 255 255, 64 96 128, 0 0 0"},
            {"LAB, L stored divided by 100",
             aseFile({aseColour("LAB ", {1.0f, 0, 0}), aseColour("LAB ", {0.5f, 0, 0}),
                      aseColour("LAB ", {0, 0, 0}), aseColour("LAB ", {0.6f, -20, 30}),
                      aseColour("LAB ", {0.5429f, 80.80f, 69.89f})}),
             "5: 255 255 255, 119 119 119, 0 0 0, 123 154 90, 255 0 0"},
            {"LAB outside sRGB, clipped and counted, though only by two steps",
             aseFile({aseColour("LAB ", {0.5f, 100, -100}), aseColour("LAB ", {0.75f, 20, -20}),
                      aseColour("LAB ", {0.3f, -60, -50}),
                      aseColour("LAB ", {0.5429f, 81, 69.89f})}),
             "4: 201 0 255, 208 173 222, 0 92 149, 255 0 0 (p.pal: 3 of its Lab colours lie "
             "outside "
             "sRGB and are clipped to it)"},
            {"one LAB outside sRGB", aseFile({aseColour("LAB ", {0.5f, 100, -100})}),
             "1: 201 0 255 (p.pal: 1 of its Lab colours lies outside sRGB and is clipped to "
             "it)"},
            {"groups flattened in order",
             aseFile({aseColour("RGB ", {1, 0, 0}), groupStart("warm"),
                      aseColour("RGB ", {0, 1, 0}, "g", 0), aseColour("RGB ", {0, 0, 1}, "b", 1),
                      groupEnd, groupStart("empty"), groupEnd, aseColour("Gray", {0})}),
             "4: 255 0 0, 0 255 0, 0 0 255, 0 0 0"},
            {"unknown blocks and bytes after a colour's type skipped by length",
             aseFile({aseBlock(0x0042, "whatever"),
                      aseBlock(0x0001, bigEndian(1, 2) + utf16Name("") + "RGB " +
                                           floats({0, 0, 1}) + bigEndian(2, 2) + "more")}),
             "1: 0 0 255"},
            {"bytes after the last block ignored", aseFile({aseColour("RGB ", {0, 0, 0})}) + "tail",
             "1: 0 0 0"},
            {"as written", test::aseBytes(std::vector<PaletteEntry>{{255, 128, 0}, {1, 2, 3}}),
             "2: 255 128 0, 1 2 3"},
        });
}

// Each case forces ASE, so the messages come from the ASE reader. The last case shows that the
// forced format is still checked against the bytes, and the message names what they look like.
TEST(AseSwatches, RefuseWhatTheyCannotHold) {
    // One RGB colour block of 30 bytes, used whole and as the model for the damaged blocks below.
    const std::string oneRgb = aseColour("RGB ", {0, 0, 0});
    std::string longName = oneRgb;
    // Byte 6 of a block is the first byte of its name length, just past the type and the block
    // length. A name of 1000 units is far more than the 24-byte body holds.
    longName.replace(6, 2, bigEndian(1000, 2));
    std::string nan = aseFile({aseColour("RGB ", {0, 0, 0})});
    // Offset 12 + 6 + 2 + 4 + 4 = 28 lies past the header, the block head, the name length, the
    // name "c" and the model, at the first float. The bit pattern 0x7fc00000 written there is a
    // quiet NaN.
    nan.replace(12 + 6 + 2 + 4 + 4, 4, bigEndian(0x7fc00000, 4));
    // One block past the limit. The refusal is reported at 12 + 30 x maxPaletteColours, the start
    // of the first block beyond it.
    std::vector<std::string> tooMany(maxPaletteColours + 1, oneRgb);
    runCases(FormatTag::ASE,
             {
                 {"no colours", aseFile({}), "p.pal, offset 8: the palette holds no colours"},
                 {"only groups", aseFile({groupStart("g"), groupEnd}),
                  "p.pal, offset 8: the palette holds no colours"},
                 {"4 billion blocks declared in 12 bytes", aseFile({}, 0xFFFFFFFF),
                  "p.pal, offset 8: it counts 4294967295 blocks, more than the file holds"},
                 {"more blocks declared than there are", aseFile({oneRgb}, 3),
                  "p.pal is 42 bytes; it ends inside block 2"},
                 {"a block longer than the file",
                  aseFile({bigEndian(1, 2) + bigEndian(0x7FFFFFFF, 4) + "abcd"}),
                  "p.pal, offset 12: colour 1 (block 1): its 2147483647 bytes run past the end of "
                  "the file"},
                 {"a name longer than its block", aseFile({longName}),
                  "p.pal, offset 12: colour 1 (block 1): its name of 1000 characters runs past "
                  "its block"},
                 {"a block too short for its values",
                  aseFile({aseBlock(0x0001, bigEndian(1, 2) + utf16Name("") + "CMYK" +
                                                floats({0, 0, 0}) + bigEndian(2, 2))}),
                  "p.pal, offset 12: colour 1 (block 1): its 22 bytes end before its values do"},
                 {"an unknown model",
                  aseFile({oneRgb, aseBlock(0x0001, bigEndian(1, 2) + utf16Name("") + "HSB " +
                                                        floats({0, 0, 0}) + bigEndian(2, 2))}),
                  "p.pal, offset 42: colour 2 (block 2): the colour model \"HSB \" is none of "
                  "RGB, CMYK, LAB and Gray"},
                 {"a value no number", nan,
                  "p.pal, offset 12: colour 1 (block 1): a value is no finite number"},
                 {"another version", "ASEF" + bigEndian(0x00020000, 4) + bigEndian(1, 4) + oneRgb,
                  "p.pal, offset 4: the version 2.0 is not 1, the only one known"},
                 {"a header cut short", "ASEF\0\x01\0\0\0"s,
                  "p.pal is 9 bytes; an ASE file needs at least 12"},
                 {"more colours than can be converted", aseFile(tooMany),
                  "p.pal, offset " + std::to_string(12 + 30 * maxPaletteColours) + ": " +
                      moreThanTheLimit},
                 {"named but RIFF", test::riffBytes(test::samplePalette()),
                  "p.pal does not look like ASE (ASEF at its start); it looks like RIFF"},
             });
}

// Names and blocks that hold no colour are skipped, but no further than any palette file's
// would go: a file of nothing else is refused once they pass 16 MiB, not walked to its end.
TEST(AseSwatches, SkipNoFurtherThanAnyPaletteGoes) {
    // Three million six-byte blocks make about 18 MB. Block n starts at 12 + 6(n - 1), so block
    // 2796203 starts at 12 + 16777212 = 16777224, the expected offset. With that block, the
    // counted bytes reach 6 x 2796203 = 16777218, past 16 MiB (16777216).
    constexpr std::uint32_t blockCount = 3'000'000;
    std::string emptyBlocks = "ASEF" + bigEndian(0x00010000, 4) + bigEndian(blockCount, 4);
    // Reserving the whole size up front avoids reallocating over three million appends.
    emptyBlocks.reserve(emptyBlocks.size() + 6 * blockCount);
    for (std::uint32_t i = 0; i < blockCount; ++i)
        emptyBlocks += groupEnd;
    // Each empty block counts its 6 bytes: block 2796203 is the first past 16 MiB.
    EXPECT_EQ(readOutcome(emptyBlocks, FormatTag::ASE),
              "p.pal, offset 16777224: block 2796203: its names and blocks other than colours run "
              "past 16 MiB, more than any palette file's");
}

// The colour-space numbers an ACO entry gives, matching those the refusal message lists.
constexpr unsigned rgb = 0, hsb = 1, cmyk = 2, lab = 7, grey = 8;
constexpr std::size_t entrySizeOfTest = 10; // a colour space and four values

// Values are scaled from 65535 and rounded: 0x7FFF gives 32767 x 255 / 65535 = 127.498, so 127,
// and 0x8000 gives 127.502, so 128. Hue 21845 is a third of 65535, which is 120 degrees, and 43690
// is two thirds; 65535 comes back round to red. CMYK stores its ink inverted, so these four are
// the ASE CMYK colours. Lab's 6000, -2000, 3000 is ASE's L 60, a -20, b 30, giving the same 123
// 154 90.
TEST(AcoSwatches, ReadEachSpace) {
    // Two version-1 entries, reused wherever a second section must be told apart from the first.
    const std::vector<AcoColour> twoRed{{rgb, {0xFFFF, 0, 0, 0}}, {rgb, {0x7FFF, 0x8000, 0, 0}}};
    runCases(std::nullopt,
             {
                 {"RGB, 16 bits rounded to 8", acoSection(1, twoRed), "2: 255 0 0, 127 128 0"},
                 {"HSB, hue 0 to 65535 for 0 to 360 degrees",
                  acoSection(1, {{hsb, {0, 0xFFFF, 0xFFFF, 0}},
                                 {hsb, {21845, 0xFFFF, 0xFFFF, 0}},
                                 {hsb, {43690, 0xFFFF, 0xFFFF, 0}},
                                 {hsb, {0xFFFF, 0xFFFF, 0xFFFF, 0}},
                                 {hsb, {5461, 0x8000, 0xFFFF, 0}},
                                 {hsb, {12345, 0, 0x8000, 0}}}),
                  "6: 255 0 0, 0 255 0, 0 0 255, 255 0 0, 255 191 127, 128 128 128"},
                 {"CMYK, 0 full ink and 65535 none",
                  acoSection(1, {{cmyk, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
                                 {cmyk, {0, 0xFFFF, 0xFFFF, 0xFFFF}},
                                 {cmyk, {0x8000, 0xC000, 0xFFFF, 0x8000}},
                                 {cmyk, {0xFFFF, 0xFFFF, 0xFFFF, 0}}}),
                  "4: 255 255 255, 0 255 255, 64 96 128, 0 0 0"},
                 {"Lab, L in hundredths and a, b signed hundredths",
                  acoSection(1, {{lab, {10000, 0, 0, 0}},
                                 {lab, {5000, 0, 0, 0}},
                                 {lab, {6000, 0x10000 - 2000, 3000, 0}},
                                 {lab, {5000, 10000, 0x10000 - 10000, 0}}}),
                  "4: 255 255 255, 119 119 119, 123 154 90, 201 0 255 (p.pal: 1 of its Lab "
                  "colours lies outside sRGB and is clipped to it)"},
                 {"grey, 0 to 10000 of ink",
                  acoSection(
                      1, {{grey, {0, 0, 0, 0}}, {grey, {10000, 0, 0, 0}}, {grey, {5000, 0, 0, 0}}}),
                  "3: 255 255 255, 0 0 0, 128 128 128"},
                 {"a version-2 section after the first is the one read",
                  acoSection(1, twoRed) +
                      acoSection(2, {{rgb, {0, 0, 0xFFFF, 0}}, {rgb, {0, 0xFFFF, 0, 0}}}),
                  "2: 0 0 255, 0 255 0"},
                 {"a version-2 section alone", acoSection(2, twoRed), "2: 255 0 0, 127 128 0"},
                 {"Photoshop's trailer ignored",
                  acoSection(1, twoRed) + acoSection(2, twoRed) + "8BIMphry" + std::string(8, '\0'),
                  "2: 255 0 0, 127 128 0"},
                 {"a trailer after the first section ignored", acoSection(1, twoRed) + "8BIMphry",
                  "2: 255 0 0, 127 128 0"},
                 {"out-of-gamut colours of the first section not counted again",
                  acoSection(1, {{lab, {5000, 10000, 0x10000 - 10000, 0}}}) +
                      acoSection(2, {{lab, {5000, 10000, 0x10000 - 10000, 0}}}),
                  "1: 201 0 255 (p.pal: 1 of its Lab colours lies outside sRGB and is clipped to "
                  "it)"},
                 {"as written", test::acoBytes(std::vector<PaletteEntry>{{255, 128, 0}, {1, 2, 3}}),
                  "2: 255 128 0, 1 2 3"},
             });
}

// The offsets here follow acoSection's sizes: a four-byte section header and ten bytes per
// version-1 entry. Colour 2 starts at 4 + 10 = 14, and a second section's count sits at 14 + 2 =
// 16. A 9-byte cut leaves less than the 14 bytes one colour needs.
TEST(AcoSwatches, RefuseWhatTheyCannotHold) {
    const std::vector<AcoColour> one{{rgb, {0, 0, 0, 0}}};
    // A version-1 and a version-2 section of one colour each. The version-2 entry's name length
    // sits at 14 + 4 + 10 = 28, past the first section, the second's header and the entry's ten
    // bytes, and is set to 0x7FFFFFFF. The expected error points at 18, the start of that entry.
    std::string hugeName = acoSection(1, one) + acoSection(2, one);
    hugeName.replace(14 + 4 + 10, 4, bigEndian(0x7FFFFFFF, 4));
    std::vector<ReadCase> cases{
        {"an unknown space, named by its entry",
         acoSection(1, {{rgb, {0, 0, 0, 0}}, {3, {1, 2, 3, 4}}}),
         "p.pal, offset 14: colour 2 is in the colour space 3, none of RGB (0), HSB (1), CMYK "
         "(2), Lab (7) and grey (8)"},
        {"no colours", acoSection(1, {}), "p.pal, offset 2: the palette holds no colours"},
        {"a count larger than the file", acoSection(1, one, 200),
         "p.pal, offset 2: its version-1 section counts 200 colours, more than the file holds"},
        {"a version-2 count larger than the file", acoSection(1, one) + acoSection(2, one, 2),
         "p.pal, offset 16: its version-2 section counts 2 colours, more than the file holds"},
        {"a name longer than the file", hugeName,
         "p.pal, offset 18: colour 1's name of 2147483647 characters runs past the end of the "
         "file"},
        {"a section cut short", acoSection(1, one).substr(0, 9),
         "p.pal, offset 2: its version-1 section counts 1 colour, more than the file holds"},
        {"named but a raw palette of another version", "\0\x03"s + std::string(766, '\0'),
         "p.pal does not look like ACO (the version 1 or 2 in its first two bytes); it looks "
         "like raw"},
    };
    // A version-2 section alone, of two entries whose names are 4,200,000 units, or 8,400,000 zero
    // bytes, each. The first name stays under 16,777,216 bytes; both together reach 16,800,000.
    // The second entry begins at 4 + 10 + 4 + 8,400,000, which is the expected offset.
    constexpr std::uint32_t longName = 4'200'000;
    std::string longNames = bigEndian(2, 2) + bigEndian(2, 2);
    for (int i = 0; i < 2; ++i)
        longNames += std::string(entrySizeOfTest, '\0') + bigEndian(longName, 4) +
                     std::string(2 * longName, '\0');
    cases.push_back({"names past 16 MiB", longNames,
                     "p.pal, offset " + std::to_string(4 + 14 + 2 * longName) +
                         ": its names run past 16 MiB, more than any palette file's"});
    // The count field holds only 16 bits, so this case is built only where the limit plus one fits
    // in it. The section has no entries behind its count, yet the expected message refuses the
    // count at offset 2 for the limit, not as more than the file holds.
    if (maxPaletteColours < 0xFFFF) {
        cases.push_back({"more colours than can be converted",
                         acoSection(1, {}, static_cast<std::uint32_t>(maxPaletteColours + 1)),
                         "p.pal, offset 2: the palette holds " +
                             std::to_string(maxPaletteColours + 1) + " colours; at most " +
                             std::to_string(maxPaletteColours) + " can be converted"});
    }
    // ACO is forced, yet the last case expects the bytes to be checked against it and the message
    // to name what they look like.
    runCases(FormatTag::ACO, cases);
}

// Photoshop's swatches have no signature: the whole structure that the start shows must fit,
// so that colour tables and raw palettes which start with the same words stay what they are.
TEST(AcoSwatches, ToldOnlyWhenTheirStructureFits) {
    // Two colours, one RGB and one Lab, so v1 is 4 + 20 = 24 bytes and both sections together are
    // 24 + 40 = 64.
    const std::vector<AcoColour> two{{rgb, {1, 2, 3, 0}}, {lab, {4, 5, 6, 0}}};
    const std::string v1 = acoSection(1, two);
    const std::string both = v1 + acoSection(2, two);
    std::string unterminated = both;
    // The last byte of `both` is the low byte of the final name's terminator, so 'x' leaves that
    // name unterminated.
    unterminated[unterminated.size() - 1] = 'x';
    // 76 entries fill 764 bytes: four more make a raw palette's size, or a colour table's.
    const std::string raw = acoSection(1, std::vector<AcoColour>(76, {rgb, {}}));
    std::string table = acoSection(1, std::vector<AcoColour>(76, {rgb, {}})) + "\0\0\0\0"s;
    table.resize(768, '\0');
    table += "\0\x10\xff\xff"s;
    // 120 entries make a version-1 section of 4 + 1200 = 1204 bytes and a version-2 section of 4 +
    // 120 x 18 = 2164.
    std::vector<AcoColour> many(120, {cmyk, {1, 2, 3, 4}});
    const std::string manyBoth = acoSection(1, many) + acoSection(2, many);
    std::string manyBroken = manyBoth;
    // Byte 4 + 10 x 50 = 504 is the high byte of colour 51's space. Setting it to 11 makes that
    // space 11 x 256 + 2 = 2818, none of the five known spaces.
    manyBroken[4 + 10 * 50] = 11;
    // Each case pairs its bytes with the format detection should report. It is nullopt where the
    // structure does not fit, and the last two keep the formats whose sizes they have despite
    // their ACO-like start.
    const std::pair<const char*, std::pair<std::string, std::optional<FormatTag>>> cases[] = {
        {"version 1", {v1, FormatTag::ACO}},
        {"version 2", {acoSection(2, two), FormatTag::ACO}},
        {"both", {both, FormatTag::ACO}},
        {"both and the trailer", {both + "8BIMphry", FormatTag::ACO}},
        {"longer than the start", {manyBoth, FormatTag::ACO}},
        {"a space past 10 within the start", {manyBroken, std::nullopt}},
        {"other bytes after the sections", {both + "phry", std::nullopt}},
        {"a version-2 count that is not the first's", {v1 + acoSection(2, {two[0]}), std::nullopt}},
        {"a name without its terminating zero", {unterminated, std::nullopt}},
        {"a section cut short", {v1.substr(0, v1.size() - 1), std::nullopt}},
        {"no colours", {acoSection(1, {}), std::nullopt}},
        {"a count the file cannot hold", {"\0\x01junk"s, std::nullopt}},
        {"768 bytes starting with the same words", {raw + "\0\0\0\0"s, FormatTag::SC}},
        {"a colour table starting with the same words", {table, FormatTag::ACT}},
    };
    // One folder and one file name serve every case; each write replaces the previous bytes before
    // detection runs.
    test::ScratchFolder folder;
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        test::writeFile(folder / "p.pal", c.first);
        EXPECT_EQ(detectPaletteFormat({folder / "p.pal", std::nullopt}), c.second);
    }
}

} // namespace
} // namespace tintmill
