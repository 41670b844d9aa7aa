// Names and texts from files reach messages with every control character quoted, so that
// none can forge a line or steer a terminal, while any real UTF-8 character passes.
#include "tintmill/file_error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tintmill {
namespace {

// Bytes below 0x20, DEL and every byte that is not part of a well-formed UTF-8 character become a
// backslash, x and two uppercase hex digits. Overlong forms, surrogates and cut-off characters are
// escaped byte by byte. A well-formed character that encodes a C1 control, such as C2 9B, is
// escaped too, while backslashes pass untouched.
TEST(PrintableText, QuotesControlsAndStrayBytesOnly) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain ASCII", "pal-1 (copy).pal", "pal-1 (copy).pal"},
        {"line ends", "a\nb\r.pal", "a\\x0Ab\\x0D.pal"},
        {"an escape sequence", "\x1B[31mred", "\\x1B[31mred"},
        {"DEL and NUL", std::string("a\x7F\0b", 4), "a\\x7F\\x00b"},
        {"two- to four-byte characters", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x8E\xA8",
         "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x8E\xA8"},
        {"a C1 control (CSI) as UTF-8",
         "a\xC2\x9B"
         "31m",
         "a\\xC2\\x9B31m"},
        {"a lone CSI byte",
         "a\x9B"
         "31m",
         "a\\x9B31m"},
        {"a character cut short at the end", "a\xE2\x82", "a\\xE2\\x82"},
        {"an overlong encoding", "\xC0\xAF", "\\xC0\\xAF"},
        {"a UTF-16 surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"backslashes of Windows paths pass", "C:\\pal\\x.pal", "C:\\pal\\x.pal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printableText(c.text), c.shown);
    }
}

// displayName neither resolves ".." nor treats device paths apart; it only escapes, as the line
// feed inside the last name shows.
TEST(PrintableText, PathsAreShownAsGiven) {
    EXPECT_EQ(displayName("sub/../a.pal"), "sub/../a.pal");
    EXPECT_EQ(displayName("/dev/zero"), "/dev/zero");
    EXPECT_EQ(displayName("dir/\nx.pal"), "dir/\\x0Ax.pal");
}

// A message box shows a message as a sentence: a capital first, but a name as it is.
TEST(PrintableText, AMessageOnItsOwnIsASentence) {
    struct Case {
        std::string message;
        std::vector<std::filesystem::path> names;
        std::string sentence;
    };
    const Case cases[] = {
        {"cannot open in.pal: No such file or directory",
         {"in.pal", "out.pal"},
         "Cannot open in.pal: No such file or directory"},
        {"not enough memory to convert in.pal", {}, "Not enough memory to convert in.pal"},
        {"in.pal, line 4: blue value \"x\" is not a number",
         {"out.pal", "in.pal"},
         "in.pal, line 4: blue value \"x\" is not a number"},
        {"cannot.pal is 3 bytes; a raw palette needs 768",
         {"cannot.pal"},
         "cannot.pal is 3 bytes; a raw palette needs 768"},
        {"dir/\\x0Ax.pal is a folder, not a palette file",
         {"dir/\nx.pal"},
         "dir/\\x0Ax.pal is a folder, not a palette file"},
        {"cannot write x.pal: it is read-only", {""}, "Cannot write x.pal: it is read-only"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(asSentence(c.message, c.names), c.sentence);
    }
}

} // namespace
} // namespace tintmill
