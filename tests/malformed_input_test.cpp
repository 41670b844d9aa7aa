// Every kind of malformed or odd source input found so far, from the format rules and from
// fuzzing, with the exact message each gets: a change to any message shows up here.
#include "support/palette_files.h"
#include "tintmill/pass.h"

#include <gtest/gtest.h>

namespace tintmill {
namespace {

using test::ScratchFolder;

const std::string header = test::jascHeader;
const std::string onlyCrLf = ". Only 256-colour JASC-PAL files with CR LF line ends can be read";

using test::fillerLines;

// One case: its name for the trace, the tag the source is read as, its bytes, and the exact
// message expected.
struct MalformedInput {
    const char* name;
    FormatTag format;
    std::string bytes; // the whole source file, "p.pal"
    std::string message;
};

TEST(MalformedInput, EachKindFailsWithItsMessage) {
    // An entry of 300 characters is refused for its length before its red value is judged.
    const std::string longText(300, '0');
    const MalformedInput cases[] = {
        // Binary sources shorter than the last byte a conversion reads.
        {"empty raw", FormatTag::SC, "", "p.pal is 0 bytes; a raw palette needs 768"},
        {"one-byte raw", FormatTag::SC, "x", "p.pal is 1 byte; a raw palette needs 768"},
        {"short raw", FormatTag::SC, std::string(700, '\x11'),
         "p.pal is 700 bytes; a raw palette needs 768"},
        {"raw one byte short", FormatTag::SC, std::string(767, '\x11'),
         "p.pal is 767 bytes; a raw palette needs 768"},
        {"empty RIFF", FormatTag::MS, "",
         "p.pal is 0 bytes; a 256-colour RIFF palette needs at least 1047"},
        {"16-colour RIFF", FormatTag::MS, std::string(88, '\x11'),
         "p.pal is 88 bytes; a 256-colour RIFF palette needs at least 1047"},
        {"RIFF without the last blue", FormatTag::MS, std::string(1046, '\x11'),
         "p.pal is 1046 bytes; a 256-colour RIFF palette needs at least 1047"},

        // JASC-PAL text.
        {"empty green", FormatTag::JASC, header + "1  2 3\r\n",
         "p.pal, line 4: green value is empty"},
        {"missing blue", FormatTag::JASC, header + "1 2 \r\n",
         "p.pal, line 4: blue value is empty"},
        {"one space only", FormatTag::JASC, header + "1 2\r\n",
         "p.pal, line 4: expected three numbers separated by spaces, found \"1 2\""},
        {"empty line", FormatTag::JASC, header + "\r\n",
         "p.pal, line 4: expected three numbers separated by spaces, found \"\""},
        {"comma inside a number", FormatTag::JASC, header + "2,5 0 0\r\n",
         "p.pal, line 4: expected three numbers separated by spaces, found \"2\""},
        {"blue above 255 is not cut to 255", FormatTag::JASC, header + "1 2 2555\r\n",
         "p.pal, line 4: blue value \"2555\" is out of range 0-255"},
        {"negative fraction rounds below 0", FormatTag::JASC, header + "1 2 -0.5\r\n",
         "p.pal, line 4: blue value \"-0.5\" is out of range 0-255"},
        {"red 256", FormatTag::JASC, header + "256 0 0\r\n",
         "p.pal, line 4: red value \"256\" is out of range 0-255"},
        {"exponent", FormatTag::JASC, header + "1e2 0 0\r\n",
         "p.pal, line 4: red value \"1e2\" is not a number"},
        {"hex", FormatTag::JASC, header + "0 0x10 0\r\n",
         "p.pal, line 4: green value \"0x10\" is not a number"},
        {"tab is no space", FormatTag::JASC, header + "\t1 2 3\r\n",
         "p.pal, line 4: red value \"\\x091\" is not a number"},
        {"quotes are ordinary", FormatTag::JASC, header + "\"1\" 2 3\r\n",
         "p.pal, line 4: red value \"\"1\"\" is not a number"},
        {"three numbers and a fourth", FormatTag::JASC, header + "1 2 3 4\r\n",
         "p.pal, line 4: blue value \"3 4\" is not a number"},
        {"a colour entry longer than 64 characters", FormatTag::JASC,
         header + "1 2 " + std::string(61, '0') + "\r\n",
         "p.pal, line 4: colour entry \"1 2 00000000000000000000...\" is longer than 64 "
         "characters"},
        {"an entry of 300 characters fails as one too long", FormatTag::JASC,
         header + longText + " 1 2\r\n",
         "p.pal, line 4: colour entry \"000000000000000000000000...\" is longer than 64 "
         "characters"},
        {"more than 64 spaces before an entry", FormatTag::JASC,
         header + std::string(65, ' ') + "1 2 3\r\n",
         "p.pal, line 4: more than 64 spaces before a colour entry"},
        {"fault on a later line", FormatTag::JASC, header + fillerLines(7) + "1 x 3\r\n",
         "p.pal, line 11: green value \"x\" is not a number"},
        {"too few colours", FormatTag::JASC, header + fillerLines(10),
         "p.pal, line 14: the file ends after 10 of 256 colours"},
        {"empty file", FormatTag::JASC, "",
         "p.pal, line 1: the file ends inside its header" + onlyCrLf},
        {"short header", FormatTag::JASC, "JASC-PAL\r\n0100\r\n",
         "p.pal, line 3: the file ends inside its header" + onlyCrLf},
        {"LF-only file", FormatTag::JASC, "JASC-PAL\n0100\n256\n" + std::string("1 2 3\n1 2 3\n"),
         "p.pal, line 4: expected three numbers separated by spaces, found \"3\" in the line "
         "\"1 2 3\", whose first 3 characters were read as the end of the 21-character header" +
             onlyCrLf},
        {"16-colour file", FormatTag::JASC, "JASC-PAL\r\n0100\r\n16\r\n" + fillerLines(16),
         "p.pal, line 4: expected three numbers separated by spaces, found \"9 9\" in the line "
         "\"9 9 9\", whose first 1 character was read as the end of the 21-character header" +
             onlyCrLf},
        {"NUL inside a number", FormatTag::JASC, header + std::string("1 2\0 3\r\n", 8),
         "p.pal, line 4: green value \"2\\x00\" is not a number"},
        {"a line of spaces", FormatTag::JASC, header + "     \r\n",
         "p.pal, line 4: expected three numbers separated by spaces, found \"\" in the line "
         "\"     \""},
        {"a sign alone", FormatTag::JASC, header + "- 2 3\r\n",
         "p.pal, line 4: red value \"-\" is not a number"},
        {"byte-order mark before CR LF text", FormatTag::JASC,
         "\xEF\xBB\xBF" + header + fillerLines(256),
         "p.pal, line 3: expected three numbers separated by spaces, found \"6\" in the line "
         "\"256\", whose first 2 characters were read as the end of the 21-character header" +
             onlyCrLf},
    };
    // Each case gets an empty folder and is converted to another tag.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        test::writeFile(folder / "p.pal", c.bytes);
        const FormatTag to = test::otherTag(c.format);
        // A case that converts yields "no failure" and fails here, as does any change to a
        // message's wording.
        EXPECT_EQ(
            test::failureOf([&] { runPass(folder / "p.pal", c.format, folder / "out.pal", to); }),
            c.message);
        // A failed run leaves no destination and no temporary file beside the source, and the
        // source's bytes are unchanged.
        EXPECT_EQ(folder.names(), std::vector<std::string>{"p.pal"});
        EXPECT_EQ(test::readFile(folder / "p.pal"), c.bytes);
    }
}

} // namespace
} // namespace tintmill
