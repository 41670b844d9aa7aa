// How JASC-PAL text is read: the header skip, fields, numbers, line ends, and the message
// each malformed input gets.
#include "input/colour_number.h"
#include "support/palette_files.h"
#include "tintmill/pass.h"

#include <gtest/gtest.h>

namespace tintmill {
namespace {

using test::ScratchFolder;

const std::string header = test::jascHeader;

using test::fillerLines;

// Converts `text` to raw and returns the bytes, or the failure message prefixed by "!".
std::string convertJasc(const std::string& text) {
    // Runs the pass from JASC to raw in a fresh folder. If it fails and anything besides p.pal
    // remains, it returns "!left files behind" in place of the message, so a leftover output shows
    // as a mismatch.
    ScratchFolder folder;
    test::writeFile(folder / "p.pal", text);
    const std::string failure = test::failureOf(
        [&] { runPass(folder / "p.pal", FormatTag::JASC, folder / "out.raw", FormatTag::SC); });
    if (failure == "no failure")
        return test::readFile(folder / "out.raw");
    if (folder.names() != std::vector<std::string>{"p.pal"})
        return "!left files behind";
    return "!" + failure;
}

// Every result is 768 bytes, 256 entries of three, even though the body adds entries to the 256
// filler lines. So only the first 256 entries reach the output, and each case checks only the
// leading bytes.
struct ReadCase {
    const char* name;
    std::string body;    // after the standard header; 256 filler lines follow it
    std::string leading; // the first entries expected, as raw bytes
};

TEST(JascReader, ReadsFieldsAsTheFormatAllows) {
    const ReadCase cases[] = {
        {"plain", "255 128 0\r\n", "\xff\x80\x00"},
        {"leading spaces", "   1 2 3\r\n", "\x01\x02\x03"},
        {"trailing spaces", "1 2 3   \r\n", "\x01\x02\x03"},
        {"spaces before blue", "1 2   3\r\n", "\x01\x02\x03"},
        {"leading zeros and sign", "007 +3 0\r\n", "\x07\x03\x00"},
        {"fractions round down", "255.9 .5 7.\r\n", "\xff\x00\x07"},
        {"negative zero", "-0 -0.000 0\r\n", std::string(3, '\0')},
        {"comma splits a line into two entries", "10 20 30,40 50 60\r\n",
         "\x0a\x14\x1e\x28\x32\x3c"},
        {"lone LF and lone CR end lines", "1 2 3\n4 5 6\r7 8 9\r\n",
         "\x01\x02\x03\x04\x05\x06\x07\x08\x09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string result = convertJasc(header + c.body + fillerLines(256));
        ASSERT_EQ(result.size(), 768u) << result;
        EXPECT_EQ(result.substr(0, c.leading.size()), c.leading);
    }
}

// The substitute header is 10 + 6 + 5 = 21 characters. The 768 bytes of 9 show that nothing of its
// count line reached the output.
TEST(JascReader, HeaderIsSkippedByLengthNotRead) {
    // Any 21 characters will do; the count line is never consulted.
    const std::string result = convertJasc("XXXX-XXX\r\n9999\r\n016\r\n" + fillerLines(256));
    EXPECT_EQ(result, std::string(768, '\x09'));
}

TEST(JascReader, LastLineNeedsNoLineEnd) {
    // 255 filler lines plus the unterminated one make 256 entries, the last at bytes 765 to 767.
    std::string text = header + fillerLines(255) + "1 2 3";
    EXPECT_EQ(convertJasc(text).substr(765), "\x01\x02\x03");
}

TEST(JascNumber, ParsesPlainDecimalsRoundedDown) {
    using Status = ParsedColour::Status;
    struct Case {
        const char* text;
        Status status;
        int value;
    };
    // Only spaces are trimmed around a value, so " 12 " reads as 12 but "\t1" is no number. A
    // minus passes only when the value is zero: "-0.0" is 0, "-0.5" is out of range. Twenty nines
    // are out of range rather than an overflow.
    const Case cases[] = {
        {"0", Status::ok, 0},
        {"255", Status::ok, 255},
        {"007", Status::ok, 7},
        {"+3", Status::ok, 3},
        {" 12 ", Status::ok, 12},
        {"255.9", Status::ok, 255},
        {".5", Status::ok, 0},
        {"7.", Status::ok, 7},
        {"-0", Status::ok, 0},
        {"-0.0", Status::ok, 0},
        {"0000000000000000000001", Status::ok, 1},
        {"", Status::empty, 0},
        {"   ", Status::empty, 0},
        {"256", Status::outOfRange, 0},
        {"-1", Status::outOfRange, 0},
        {"-0.5", Status::outOfRange, 0},
        {"99999999999999999999", Status::outOfRange, 0},
        {"1e2", Status::notANumber, 0},
        {"0x10", Status::notANumber, 0},
        {"2,5", Status::notANumber, 0},
        {".", Status::notANumber, 0},
        {"+", Status::notANumber, 0},
        {"-", Status::notANumber, 0},
        {"+-1", Status::notANumber, 0},
        {"1 2", Status::notANumber, 0},
        {"1.2.3", Status::notANumber, 0},
        {"\t1", Status::notANumber, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const ParsedColour parsed = parseColourValue(c.text);
        EXPECT_EQ(parsed.status, c.status);
        // value is compared only for ok; for any other status it is left unchecked.
        if (c.status == Status::ok) {
            EXPECT_EQ(parsed.value, c.value);
        }
    }
}

} // namespace
} // namespace tintmill
