#include "support/palette_files.h"
#include "tintmill/palette.h"
#include "tintmill/pass.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace tintmill {
namespace {

TEST(FormatTag, TextsAreTheDesktopProgramsTags) {
    EXPECT_EQ(formatTagText(FormatTag::JASC), "JASC");
    EXPECT_EQ(formatTagText(FormatTag::MS), "MS");
    EXPECT_EQ(formatTagText(FormatTag::SC), "SC");
}

TEST(FormatTable, NamesTheCommandLineTakesInAnyCase) {
    const std::pair<const char*, std::optional<FormatTag>> cases[] = {
        {"jasc", FormatTag::JASC}, {"JASC", FormatTag::JASC}, {"Jasc", FormatTag::JASC},
        {"riff", FormatTag::MS},   {"RIFF", FormatTag::MS},   {"ms", FormatTag::MS},
        {"Ms", FormatTag::MS},     {"raw", FormatTag::SC},    {"RAW", FormatTag::SC},
        {"sc", FormatTag::SC},     {"auto", std::nullopt},    {"", std::nullopt},
        {"jasc ", std::nullopt},   {"pal", std::nullopt},     {"ras", std::nullopt},
    };
    for (const auto& [text, tag] : cases)
        EXPECT_EQ(formatFromName(text), tag) << '"' << text << '"';
}

// What a new row must bring: a tag of its own, names no other format uses, an extension,
// sample data, and a content test that knows the format's own files (or, where content
// cannot tell, says so), and a reader and writer that agree with the sample data; a format
// only written, its names and extension.
TEST(FormatTable, EveryRowIsComplete) {
    std::set<std::string> namesOfEarlierRows;
    std::set<FormatTag> tagsSeen;
    test::ScratchFolder folder;
    for (const FormatTag tag : test::everyFormat) {
        const FormatInfo& info = formatInfo(tag);
        SCOPED_TRACE(std::string(info.name));
        EXPECT_EQ(info.tag, tag);
        EXPECT_TRUE(tagsSeen.insert(tag).second) << "a second row for the same tag";
        // A format's name and its tag's text may be the same word; no other row's may be.
        std::set<std::string> names;
        for (const std::string_view name : {info.name, info.tagText}) {
            ASSERT_FALSE(name.empty());
            EXPECT_EQ(formatFromName(name), tag) << name;
            std::string lower;
            for (const char c : name)
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_FALSE(namesOfEarlierRows.contains(lower)) << lower << " names two formats";
            names.insert(lower);
        }
        namesOfEarlierRows.merge(names);
        EXPECT_FALSE(info.title.empty());
        EXPECT_TRUE(info.extension.starts_with('.') && info.extension.size() > 1);
        // A format only written has no sample to read (see sheet_formats_test.cpp).
        if (!isReadable(tag)) {
            EXPECT_TRUE(isWritable(tag)) << "a format neither read nor written";
            continue;
        }

        std::string sample;
        ASSERT_NO_THROW(sample = test::paletteFile(tag, test::samplePalette()));
        test::writeFile(folder / "sample", sample);
        bool mayBeVga = false;
        const auto detected = detectPaletteFormat({folder / "sample", std::nullopt}, &mayBeVga);
        EXPECT_TRUE(detected == tag || mayBeVga) << "detected as " << formatTagText(*detected);

        const ReadResult read = readPalette({folder / "sample", std::nullopt}, tag);
        EXPECT_EQ(read.colours.size(), 256u);
        // The sample is the program's own form, where the program writes 256 colours of it
        // (not SwatchBooker's, only read, nor Procreate's, of 30 at most).
        if (isWritable(tag) && mostColours(tag) >= read.colours.size()) {
            EXPECT_EQ(test::comparableForm(tag, paletteBytes(read.colours, tag, "sample")),
                      test::comparableForm(tag, sample));
        }
    }
}

TEST(FormatTable, TheStreamingPassHasTheDesktopProgramsThreeFormats) {
    EXPECT_EQ(std::vector(desktopFormats().begin(), desktopFormats().end()),
              (std::vector{FormatTag::JASC, FormatTag::MS, FormatTag::SC}));
}

} // namespace
} // namespace tintmill
