// Sketch's palettes: "#RRGGBB" strings (1.1) and objects of channels 0 to 1 in any order (1.4),
// alpha, rounding, the written form and its round trip; JSON that is no palette, and hostile
// JSON: deep, long, huge, not JSON at all. The files are written here as text, apart from the
// program's writer.
#include "support/palette_files.h"
#include "tintmill/palette.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tintmill {
namespace {

using Alpha = std::vector<unsigned char>;

// Reads `text` from memory under the name p.sketchpalette, which begins every expected message.
// `from` defaults to Sketch; nullopt makes the reader tell the format by content.
ReadResult read(const std::string& text, std::optional<FormatTag> from = FormatTag::SKETCH) {
    return readPalette({"p.sketchpalette", text}, from);
}

std::string failure(const std::string& text, std::optional<FormatTag> from = FormatTag::SKETCH) {
    return test::failureOf([&] { read(text, from); });
}

// A palette of 1.4 and later around `colours`, the text of its list.
std::string sketch14(const std::string& colours) {
    // The compatibleVersion 2.0 is the newest the reader accepts, as the refusal of 3.0 below
    // states.
    return R"({"compatibleVersion": "2.0", "pluginVersion": "2.22", "colors": [)" + colours + "]}";
}

// Its 128 is the 0.5019607843137255 x 255 the reader sees in the 1.4 cases.
const PaletteEntry orange{255, 128, 0};
const PaletteEntry dark{1, 2, 3};

TEST(SketchPalette, ReadsStringsAndObjectsInAnyOrder) {
    const struct {
        const char* label;
        std::string text;
        PaletteColours colours;
        Alpha alpha;
    } cases[] = {
        {"1.1, strings in either case",
         R"({"compatibleVersion": "1.1", "pluginVersion": "1.1", "colors": ["#FF8000", "#010203", "#abCDef"]})",
         {orange, dark, {0xab, 0xcd, 0xef}},
         {}},
        {"1.4, red green blue alpha",
         sketch14(R"({"red": 1, "green": 0.5019607843137255, "blue": 0, "alpha": 1})"),
         {orange},
         {}},
        {"keys in another order, alpha first",
         sketch14(
             R"({"alpha": 0.5, "blue": 0.0117647, "green": 0.00784313725490196, "red": 0.00392})"),
         {dark},
         {128}},
        {"no alpha: opaque",
         sketch14(R"({"blue": 0, "red": 1, "green": 0.50196}, {"green": 0, "blue": 0, "red": 0})"),
         {orange, {0, 0, 0}},
         {}},
        {"other keys, nested, passed over",
         R"({"colors": [{"red": 1, "green": 0.5, "blue": 0, "name": {"x": [1, 2]}}],
             "gradients": [{"stops": [{"color": {"red": 0.2}}]}], "images": [], "pluginVersion": "2.0",
             "compatibleVersion": "2.0"})",
         {orange},
         {}},
        {"a UTF-8 byte-order mark, integers and exponents",
         "\xEF\xBB\xBF" + sketch14(R"({"red": 1e0, "green": 0, "blue": 2.5e-1})"),
         {{255, 0, 64}},
         {}},
    };
    // Each case is read twice, named and told by content, with the same result. Alpha stays empty
    // when every colour is opaque. In the alpha-first case 0.5 x 255 = 127.5 rounds up to 128, red
    // 0.00392 x 255 = 0.9996 rounds to 1, and blue 0.0117647 x 255 = 2.99999 rounds to 3. In the
    // last case 2.5e-1 x 255 = 63.75 gives 64.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const std::optional<FormatTag> from :
             {std::optional(FormatTag::SKETCH), std::optional<FormatTag>()}) {
            const ReadResult result = read(c.text, from);
            EXPECT_EQ(result.format, FormatTag::SKETCH);
            EXPECT_EQ(result.colours, c.colours);
            EXPECT_EQ(result.extras.alpha, c.alpha);
            // No Sketch colour carries a name, so names is empty in every case.
            EXPECT_TRUE(result.extras.names.empty());
        }
    }
}

// Each channel v in 0 to 1 is the byte v x 255 rounded to the nearest, a half up, as ASE's
// floats are; outside 0 to 1 it is clipped.
TEST(SketchPalette, RoundsHalfUpAndClips) {
    const struct {
        const char* value;
        unsigned char byte;
    } cases[] = {
        {"0", 0},
        {"0.5", 128},                // 127.5
        {"0.00196078431372549", 1},  // 0.5
        {"0.0019607", 0},            // just under 0.5
        {"0.9980392156862745", 255}, // 254.5
        {"0.998", 254},
        {"1", 255},
        {"-0.25", 0},
        {"1.5", 255},
        {"-0", 0},
        {"1e-300", 0},
        {"255", 255}, // a byte where a fraction belongs: clipped as any value past 1
    };
    // Red, green and alpha share the value and blue is 1, so one byte checks the channels and
    // alpha at once. Alpha 255 is opaque and leaves the list empty. As a worked case, 0.998 x 255
    // = 254.49 rounds down to 254.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string v = c.value;
        const ReadResult result = read(sketch14(R"({"red": )" + v + R"(, "green": )" + v +
                                                R"(, "blue": 1, "alpha": )" + v + "}"));
        EXPECT_EQ(result.colours, (PaletteColours{{c.byte, c.byte, 255}}));
        EXPECT_EQ(result.extras.alpha, c.byte == 255 ? Alpha{} : Alpha{c.byte});
    }
}

TEST(SketchPalette, AlphaAtEachEnd) {
    // 0.00392156862745098 is 1/255 and 0.996078431372549 is 254/255, so the four alphas are the
    // bytes 0, 1, 254 and 255.
    const ReadResult result = read(sketch14(R"({"red": 0, "green": 0, "blue": 0, "alpha": 0},
                         {"red": 0, "green": 0, "blue": 0, "alpha": 0.00392156862745098},
                         {"red": 0, "green": 0, "blue": 0, "alpha": 0.996078431372549},
                         {"red": 0, "green": 0, "blue": 0, "alpha": 1})"));
    EXPECT_EQ(result.extras.alpha, (Alpha{0, 1, 254, 255}));
}

// Written as objects with alpha, each value v/255 in the fewest digits that read back as v.
TEST(SketchPalette, WrittenAsObjectsWithAlpha) {
    PaletteExtras extras;
    extras.alpha = {0, 1, 254, 255};
    extras.names = {"ignored", "", "", ""}; // Sketch's colours have no names
    extras.name = "ignored too";
    const PaletteColours colours{orange, dark, {0, 0, 0}, {255, 255, 255}};
    // The palette's name and the colour names are dropped, and alpha is written for every colour,
    // 255 as 1. Each channel takes the fewest digits that read back as its byte: 0 and 1 stay
    // integers, while 3 becomes 0.011764705882352941. The written version is 1.4, not the newest
    // the reader accepts.
    EXPECT_EQ(paletteBytes(colours, FormatTag::SKETCH, {.name = "p", .extras = &extras}),
              "{\n"
              "  \"compatibleVersion\": \"1.4\",\n"
              "  \"pluginVersion\": \"1.4\",\n"
              "  \"colors\": [\n"
              "    {\"red\": 1, \"green\": 0.5019607843137255, \"blue\": 0, \"alpha\": 0},\n"
              "    {\"red\": 0.00392156862745098, \"green\": 0.00784313725490196, "
              "\"blue\": 0.011764705882352941, \"alpha\": 0.00392156862745098},\n"
              "    {\"red\": 0, \"green\": 0, \"blue\": 0, \"alpha\": 0.996078431372549},\n"
              "    {\"red\": 1, \"green\": 1, \"blue\": 1, \"alpha\": 1}\n"
              "  ]\n"
              "}\n");
}

// Every byte of every channel and of alpha comes back as it was written.
TEST(SketchPalette, EveryByteRoundTrips) {
    PaletteColours colours;
    PaletteExtras extras;
    // The three channels each run through all 256 bytes in a different order, v, 255 - v and v XOR
    // 0x5a, and alpha takes every byte once.
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<unsigned char>(v);
        colours.push_back(
            {b, static_cast<unsigned char>(255 - v), static_cast<unsigned char>(v ^ 0x5a)});
        extras.alpha.push_back(b);
    }
    const std::string text =
        paletteBytes(colours, FormatTag::SKETCH, {.name = "p", .extras = &extras});
    const ReadResult result = read(text, std::nullopt);
    // Read back by content, the writer's output is told as Sketch, so its opening carries the keys
    // the detector looks for.
    EXPECT_EQ(result.format, FormatTag::SKETCH);
    EXPECT_EQ(result.colours, colours);
    EXPECT_EQ(result.extras.alpha, extras.alpha);

    // And through files: into itself byte for byte, and the alpha kept through GIMP.
    test::ScratchFolder folder;
    test::writeFile(folder / "in.sketchpalette", text);
    // The file converted into its own format must match byte for byte. Going through GIMP and back
    // must match too, so the GIMP file carries the alpha.
    test::convertFile(folder / "in.sketchpalette", std::nullopt, folder / "out.sketchpalette",
                      FormatTag::SKETCH);
    EXPECT_EQ(test::readFile(folder / "out.sketchpalette"), text);
    test::convertFile(folder / "in.sketchpalette", std::nullopt, folder / "via.gpl",
                      FormatTag::GPL);
    test::convertFile(folder / "via.gpl", std::nullopt, folder / "back.sketchpalette",
                      FormatTag::SKETCH);
    EXPECT_EQ(test::readFile(folder / "back.sketchpalette"), text);
}

// Told by content by its keys in the first 1024 bytes; JSON of other keys is refused in words.
TEST(SketchPalette, ToldByItsKeys) {
    // The padding is over 1100 bytes, so any key after it starts past the first 1024 bytes. The
    // versions before it still tell Sketch; the compatibleVersion after it, in the fifth case,
    // does not.
    const std::string padding = R"("notes": ")" + std::string(1100, 'x') + R"(", )";
    const struct {
        const char* label;
        std::string text;
        bool sketch;
    } cases[] = {
        {"the versions only, far ahead of the colours",
         R"({"pluginVersion": "1.4", )" + padding + R"("colors": ["#000000"]})", true},
        {"colours first, strings", R"(  {"colors" : [ "#FF8000" ]})", true},
        {"colours first, objects",
         "{\n\t\"colors\": [{\"alpha\": 1, \"red\": 1, \"green\": 1, "
         "\"blue\": 1}]}",
         true},
        {"Lospec's list of bare hex digits", R"({"name": "x", "colors": ["1a1c2c", "5d275d"]})",
         false},
        {"the keys past the first 1024 bytes", "{" + padding + R"("compatibleVersion": "1.4"})",
         false},
        {"\"colors\" as a value, not a key", R"({"name": "colors", "list": ["#000000"]})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.sketch) {
            EXPECT_EQ(read(c.text, std::nullopt).format, FormatTag::SKETCH);
        } else {
            // 55 is the length of the shared opening "p.sketchpalette is a JSON file, but no
            // palette format: "; what follows differs by case.
            EXPECT_EQ(failure(c.text, std::nullopt).substr(0, 55),
                      "p.sketchpalette is a JSON file, but no palette format: ");
        }
    }
    const std::string formatsListed = "; tintmill-convert --help lists the formats it reads";
    // Told by content, a list at the top is JSON but no palette, and its opening is quoted. In the
    // last case the format is named, so the text is refused before reading because it does not
    // open with an object.
    EXPECT_EQ(failure("[{\"a\": 1}]\n", std::nullopt),
              "p.sketchpalette is a JSON file, but no palette format: it begins \"[{\"a\": 1}]\"" +
                  formatsListed);
    // A text that opens with a bracket is no JSON: here, settings in a section.
    EXPECT_EQ(failure("[Palette]\nred=1\n", std::nullopt),
              "p.sketchpalette is an INI file of settings, not a palette" + formatsListed);
    // Named, a file that is no JSON object is refused before it is read.
    EXPECT_EQ(failure("[\"#000000\"]"),
              "p.sketchpalette does not look like Sketch (a JSON object at its start); it is "
              "a JSON file");
}

// Each text here parses as JSON but holds no usable palette. A duplicate "colors" key is refused
// instead of one list winning. The version is checked before the list is found empty, since both
// cases with [] fail on their version.
TEST(SketchPalette, RefusesWhatHoldsNoPalette) {
    const std::string name = "p.sketchpalette: ";
    const struct {
        const char* label;
        std::string text;
        std::string message;
    } cases[] = {
        {"no colours", R"({"compatibleVersion": "1.4"})", "it holds no \"colors\" list"},
        {"an empty list", sketch14(""), "the palette holds no colours"},
        {"two lists", R"({"colors": ["#000000"], "colors": []})", "it holds two \"colors\" lists"},
        {"colours not a list", R"({"colors": {"red": 1}})", "its \"colors\" is an object, no list"},
        {"a newer version", R"({"compatibleVersion": "3.0", "colors": ["#000000"]})",
         "its compatibleVersion \"3.0\" is newer than 2.0, the newest known"},
        {"a version that is none", R"({"compatibleVersion": "new", "colors": []})",
         "its compatibleVersion \"new\" is no version"},
        {"a version as a number", R"({"compatibleVersion": 1.4, "colors": []})",
         "its compatibleVersion is a number, no version string"},
        {"a short hex colour", R"({"colors": ["#000000", "#FFF"]})",
         "colour 2: the string \"#FFF\" is no colour \"#RRGGBB\""},
        {"hex without its #", sketch14(R"("#000000", "FF8000")"),
         "colour 2: the string \"FF8000\" is no colour \"#RRGGBB\""},
        {"a number as a colour", sketch14("0.5"),
         "colour 1: it is a number, neither \"#RRGGBB\" nor an object"},
        {"a list as a colour", sketch14("[1, 0, 0]"),
         "colour 1: it is a list, neither \"#RRGGBB\" nor an object"},
        {"null as a colour", sketch14("null"),
         "colour 1: it is null, neither \"#RRGGBB\" nor an object"},
        {"no blue", sketch14(R"({"red": 1, "green": 1, "alpha": 1})"), "colour 1: it has no blue"},
        {"red twice", sketch14(R"({"red": 1, "green": 1, "blue": 1, "red": 0})"),
         "colour 1: its red is given twice"},
        {"a channel as a string", sketch14(R"({"red": "1", "green": 1, "blue": 1})"),
         "colour 1: its red is a string, no number"},
        {"a channel as an object", sketch14(R"({"red": 1, "green": {"v": 1}, "blue": 1})"),
         "colour 1: its green is an object, no number"},
        {"a channel as null", sketch14(R"("#000000", {"red": 1, "green": 1, "blue": null})"),
         "colour 2: its blue is null, no number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every message is the file name, a colon and the cause; colour numbers count from 1.
        EXPECT_EQ(failure(c.text), name + c.message);
    }
}

// Hostile JSON is refused at once, in a message naming the file, never as the parser's own
// exception; nothing past the bounds is held.
TEST(SketchPalette, RefusesHostileJson) {
    // Nesting is bounded at 16 levels, the object counting as one. With 15 brackets inside,
    // parsing runs to the end of the text, offset 21 (6 characters, then 15). With 16, it is
    // refused for depth. A deep list under "colors" is refused as a list where a colour belongs,
    // before its depth matters.
    const struct {
        const char* label;
        std::string text;
        std::string message;
    } cases[] = {
        {"a colour nested deep", R"({"colors": )" + std::string(100000, '['),
         "p.sketchpalette: colour 1: it is a list, neither \"#RRGGBB\" nor an object"},
        {"nested deep where nothing is read", R"({"gradients": )" + std::string(100000, '['),
         "p.sketchpalette: its values nest more than 16 deep"},
        {"nested one past the bound", R"({"x": )" + std::string(16, '['),
         "p.sketchpalette: its values nest more than 16 deep"},
        {"nested to the bound", R"({"x": )" + std::string(15, '['),
         "p.sketchpalette, offset 21: no valid JSON: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal, at \"\""},
        {"a number past a double", R"({"colors": [{"red": 1e999, "green": 0, "blue": 0}]})",
         "p.sketchpalette, offset 20: no valid JSON: number overflow, at \"1e999, \"green\": 0, "
         "\"blue...\""},
        {"a number of 65 characters",
         sketch14(R"({"red": 0.)" + std::string(63, '1') + R"(, "green": 0, "blue": 0})"),
         "p.sketchpalette: a number of 65 characters, more than 64"},
        {"NaN", R"({"colors": [{"red": NaN, "green": 0, "blue": 0}]})",
         "p.sketchpalette, offset 20: no valid JSON: syntax error while parsing value - invalid "
         "literal, at \"NaN, \"green\": 0, \"blue\":...\""},
        {"Infinity", R"({"colors": [{"red": -Infinity, "green": 0, "blue": 0}]})",
         "p.sketchpalette, offset 21: no valid JSON: syntax error while parsing value - invalid "
         "number; expected digit after '-', at \"Infinity, \"green\": 0, \"b...\""},
        {"unquoted hex", R"({"colors": [#FFFFFF]})",
         "p.sketchpalette, offset 12: no valid JSON: syntax error while parsing value - invalid "
         "literal, at \"#FFFFFF]}\""},
        {"cut short", R"({"colors": ["#FFFFFF", )",
         "p.sketchpalette, offset 23: no valid JSON: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal, at \"\""},
        {"a comment", "{\"colors\": [\"#FFFFFF\"] // the one\n}",
         "p.sketchpalette, offset 23: no valid JSON: syntax error while parsing object - invalid "
         "literal, at \"// the one\\x0A}\""},
        {"something after the object", R"({"colors": ["#FFFFFF"]} {})",
         "p.sketchpalette, offset 24: no valid JSON: syntax error while parsing value - "
         "unexpected '{'; expected end of input, at \"{}\""},
        {"a byte that is no UTF-8 in a string", "{\"colors\": [\"#FF\xFF\"]}",
         "p.sketchpalette, offset 16: no valid JSON: syntax error while parsing value - invalid "
         "string: ill-formed UTF-8 byte, at \"\\xFF\"]}\""},
        {"a control character in a string", "{\"colors\": [\"\x1b[31m\"]}",
         "p.sketchpalette, offset 13: no valid JSON: syntax error while parsing value - invalid "
         "string: control character U+001B (ESC) must be escaped to \\u001B, at "
         "\"\\x1B[31m\"]}\""},
    };
    // Offsets count from 0: in {"colors": [{"red": 1e999 the number starts at byte 20. A message
    // quotes 24 characters from its offset, then "...", or the rest of the text when less remains.
    // The 65-character number is "0." and 63 ones, one past the 64 allowed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(failure(c.text), c.message);
    }
}

// 16 << 20 spaces after the brace make the text longer than 16 MiB. The refusal is reported at
// offset 0, not where the limit is crossed.
TEST(SketchPalette, RefusedPastItsBounds) {
    // Spaces past the text limit, before the colours: refused at the limit.
    std::string spaces = "{" + std::string(16 << 20, ' ') + R"("colors": ["#000000"]})";
    EXPECT_EQ(failure(spaces),
              "p.sketchpalette, offset 0: the file is longer than 16 MiB, more than any palette "
              "file");
    // One colour past the most a palette may hold.
    std::string many = "{\"colors\": [";
    // i runs from 0 to maxPaletteColours inclusive, one entry more than the most allowed, which
    // the message gives as 65535.
    for (std::size_t i = 0; i <= maxPaletteColours; ++i)
        many += i == 0 ? "\"#000000\"" : ",\"#000000\"";
    many += "]}";
    EXPECT_EQ(failure(many),
              "p.sketchpalette: the palette holds more than 65535 colours; at most 65535 can be "
              "converted");
}

} // namespace
} // namespace tintmill
