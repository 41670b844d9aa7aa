#include "convert/pass.h"
#include "support/palette_files.h"

#include <gtest/gtest.h>

namespace tintmill {
namespace {

TEST(FormatTag, TextsRoundTrip) {
    for (const FormatTag tag : test::allTags)
        EXPECT_EQ(formatTagFromText(formatTagText(tag)), tag);
    EXPECT_EQ(formatTagText(FormatTag::JASC), "JASC");
    EXPECT_EQ(formatTagText(FormatTag::MS), "MS");
    EXPECT_EQ(formatTagText(FormatTag::SC), "SC");
}

TEST(FormatTag, OnlyExactTextsAreTags) {
    for (const char* text : {"", "jasc", "Ms", "sc", "JASC ", " SC", "RIFF", "JAS"})
        EXPECT_EQ(formatTagFromText(text), std::nullopt) << '"' << text << '"';
}

} // namespace
} // namespace tintmill
