// Paths and text between UTF-8, the system's paths and the UTF-16 of the Windows API: names
// in any script survive the round trips, and ill-formed text becomes U+FFFD.
#include "tintmill/text_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tintmill {
namespace {

// UTF-16 as toWide() holds it, from a char16_t literal.
std::wstring wide(std::u16string_view units) {
    // Copies unit by unit without decoding, so a surrogate pair such as 0xD83C 0xDFA8 stays two
    // elements, which is the form the expected side of each comparison needs.
    return std::wstring(units.begin(), units.end());
}

// folderOf gives "." for a bare name or one under ".", the root "/" for a file at the root, and
// keeps ".." as given, so none of these cases yields an empty folder.
TEST(TextPaths, FolderOfAFile) {
    struct Case {
        const char* file;
        const char* folder;
    };
    const Case cases[] = {
        {"a.pal", "."},     {"dir/a.pal", "dir"}, {"dir/sub/a.pal", "dir/sub"},
        {"/a.pal", "/"},    {"./a.pal", "."},     {"\xC3\xBC/a.pal", "\xC3\xBC"},
        {"../a.pal", ".."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Both sides go through pathFromUtf8, so the expected folder is compared in the same
        // system form as the result, not as raw text.
        EXPECT_EQ(folderOf(pathFromUtf8(c.file)), pathFromUtf8(c.folder));
    }
}

TEST(TextPaths, NamesInAnyScriptRoundTrip) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // The cases run from the empty name up to U+10FFFF, whose UTF-16 form DBFF DFFF is the highest
    // surrogate pair.
    const Case cases[] = {
        {"ASCII", "palette.pal", u"palette.pal"},
        {"nothing", "", u""},
        {"two-byte characters", "Gr\xC3\xBCn f\xC3\xBCr \xC3\x98l.pal",
         u"Gr\u00FCn f\u00FCr \u00D8l.pal"},
        {"three-byte characters", "\xE6\x97\xA5\xE6\x9C\xAC \xE2\x82\xAC.pal",
         u"\u65E5\u672C \u20AC.pal"},
        {"a character beyond the first plane, as a surrogate pair", "\xF0\x9F\x8E\xA8.pal",
         std::u16string{0xD83C, 0xDFA8} + u".pal"},
        {"the last character", "\xF4\x8F\xBF\xBF", std::u16string{0xDBFF, 0xDFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions are checked on each case, so a conversion that loses or adds a unit
        // fails in one of them.
        EXPECT_EQ(toWide(c.utf8), wide(c.utf16));
        EXPECT_EQ(toUtf8(wide(c.utf16)), c.utf8);
        EXPECT_EQ(utf8(pathFromUtf8(c.utf8)), c.utf8);
        // For the empty name, "dir/" has an empty filename, so that case holds too; for the
        // others, splitting off the folder must leave every byte of the name.
        EXPECT_EQ(utf8(pathFromUtf8("dir/" + c.utf8).filename()), c.utf8);
#ifdef _WIN32
        // The same UTF-16 as the paths that the Windows API is given.
        EXPECT_EQ(pathFromUtf8(c.utf8).wstring(), wide(c.utf16));
#endif
    }
}

// The counts follow one rule: a valid start of a character that is cut short becomes one U+FFFD,
// while a byte that can neither start nor continue one becomes its own. So "\xE2\x82z" gives one
// U+FFFD and then z, but "\xE0\x80\xAF" gives three, since E0 may not be followed by 80.
TEST(TextPaths, IllFormedUtf8BecomesReplacementCharacters) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows converts with its own functions, which decide how many U+FFFD "
                    "an ill-formed sequence becomes";
#endif
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"a lone continuation byte", "a\x80z", u"a\uFFFDz"},
        {"a byte that is never UTF-8", "\xFF\xFE", u"\uFFFD\uFFFD"},
        {"an overlong two-byte form", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"an overlong lead before ASCII",
         "\xC0"
         "AB",
         u"\uFFFDAB"},
        {"an overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"a character cut short at the end", "a\xE2\x82", u"a\uFFFD"},
        {"a character cut short by ASCII", "\xE2\x82z", u"\uFFFDz"},
        {"a four-byte character cut short by another", "\xF0\x9F\x8E\xC3\xBC", u"\uFFFD\u00FC"},
        {"a UTF-16 surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only toWide() is checked, because the ill-formed input cannot come back from the U+FFFD
        // it became.
        EXPECT_EQ(toWide(c.utf8), wide(c.utf16));
    }
}

// A high surrogate pairs only with the low one right after it. Of D83C D83C DFA8, the first
// becomes EF BF BD and the second pairs into a four-byte character, while DFA8 D83C gives two
// replacements.
TEST(TextPaths, UnpairedSurrogatesBecomeReplacementCharacters) {
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {"a lone high surrogate", std::u16string{0xD800}, "\xEF\xBF\xBD"},
        {"a lone low surrogate", std::u16string{u'a', 0xDC00, u'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {"two high surrogates, then a low one", std::u16string{0xD83C, 0xD83C, 0xDFA8},
         "\xEF\xBF\xBD\xF0\x9F\x8E\xA8"},
        {"a low surrogate before a high one", std::u16string{0xDFA8, 0xD83C},
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf8(wide(c.utf16)), c.utf8);
    }
}

} // namespace
} // namespace tintmill
