// Hundreds of cycles through the real flow and conversion core: every direction, equal-type
// no-ops, and sessions that end by No, by a cancel or by a failure. Run under the sanitizer
// build, this also shows that nothing leaks.
#include "support/palette_files.h"
#include "support/recording_platform.h"
#include "ui/frm_tintmill.h"

#include <gtest/gtest.h>

#include <iostream>

namespace tintmill {
namespace {

using test::Palette;
using test::RecordingPlatform;
using test::ScratchFolder;
using ui::Answer;
using ui::Choice;

// The desktop program's three choices.
constexpr FormatTag tags[] = {FormatTag::JASC, FormatTag::MS, FormatTag::SC};

// Any tag other than JASC and MS gives SC; the test only passes the three in tags.
Choice choiceFor(FormatTag tag) {
    return tag == FormatTag::JASC ? Choice::JASC : tag == FormatTag::MS ? Choice::MS : Choice::SC;
}

// Each channel wraps modulo 256 through the unsigned char cast, so each cycle number gives its own
// palette: for n = 1 and i = 40, red is 281, kept as 25, green is 43 and blue is 216.
Palette paletteNumber(int n) {
    Palette palette;
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<unsigned char>(i * 7 + n), static_cast<unsigned char>(i + 3 * n),
                      static_cast<unsigned char>(255 - i + n)};
    }
    return palette;
}

enum class Ending { no, cancelSource, cancelDestination, failure };

// A JASC source whose first colour line holds only two numbers, or ten bytes, too few for the raw
// or RIFF reader.
std::string brokenSource(FormatTag tag) {
    return tag == FormatTag::JASC ? test::jascHeader + "1 2\r\n" : std::string(10, 'x');
}

TEST(LongSession, HundredsOfCyclesStayCorrect) {
    ScratchFolder folder;
    constexpr Ending endings[] = {Ending::no, Ending::cancelSource, Ending::cancelDestination,
                                  Ending::failure};
    int cycle = 0;
    int conversions = 0;
    int noOps = 0;

    // Sixty sessions give each ending fifteen times, with 4 to 12 cycles each; cycle keeps
    // counting across sessions, so every source and destination name is new.
    for (int session = 0; session < 60; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        const Ending ending = endings[session % 4];
        const int cycles = 4 + session % 9;
        RecordingPlatform platform;
        ui::frmTintmill form(platform);
        const auto sourceName = [](int n) { return "source-" + std::to_string(n) + ".pal"; };

        // The session's first source name is queued ahead of load(); each later one is queued by
        // the cycle before it.
        platform.dialogAnswers.push_back((folder / sourceName(cycle)).string());
        for (int c = 0; c < cycles; ++c, ++cycle) {
            const bool last = c == cycles - 1;
            // Over any nine consecutive cycles each pair of from and to comes once, three of them
            // equal: cycle 4 gives MS to MS, a no-op, and cycle 5 gives SC to MS.
            const FormatTag from = tags[cycle % 3];
            FormatTag to = tags[cycle / 3 % 3];
            // A failure needs a real conversion, so an equal pair is moved on by one tag, which
            // then differs from tags[cycle % 3].
            if (last && ending == Ending::failure && to == from)
                to = tags[(cycle + 1) % 3];
            const Palette palette = paletteNumber(cycle);
            const std::string dest = "dest-" + std::to_string(cycle) + ".pal";
            test::writeFile(folder / sourceName(cycle), last && ending == Ending::failure
                                                            ? brokenSource(from)
                                                            : test::paletteFile(from, palette));
            // The form is loaded once a session; later cycles use the source name queued at the
            // end of the cycle before.
            if (c == 0)
                form.load();
            ASSERT_FALSE(platform.exitStatus);

            // A cancelled destination dialog ends the session with nothing more queued.
            const bool cancelDestination = last && ending == Ending::cancelDestination;
            platform.dialogAnswers.push_back(
                cancelDestination ? std::nullopt : std::optional((folder / dest).string()));
            platform.click(choiceFor(from));
            if (cancelDestination)
                break;

            // No ends the session without a next source being asked for; Yes queues the next
            // source's name, or a cancel.
            const bool answerNo = last && ending == Ending::no;
            platform.questionAnswers.push_back(answerNo ? Answer::no : Answer::yes);
            if (!answerNo) {
                const bool cancelSource = last && ending == Ending::cancelSource;
                platform.dialogAnswers.push_back(
                    cancelSource ? std::nullopt
                                 : std::optional((folder / sourceName(cycle + 1)).string()));
            }
            platform.click(choiceFor(to));

            // The broken source makes the form exit with status 1 and log a failure naming the
            // source, and no destination is made.
            if (last && ending == Ending::failure) {
                ASSERT_EQ(platform.exitStatus, 1);
                EXPECT_TRUE(platform.log.back().starts_with("failure " + sourceName(cycle)))
                    << platform.log.back();
                EXPECT_FALSE(std::filesystem::exists(folder / dest));
            } else if (from == to) {
                ++noOps;
                EXPECT_FALSE(std::filesystem::exists(folder / dest));
            } else {
                ++conversions;
                EXPECT_EQ(test::readFile(folder / dest), test::paletteFile(to, palette));
            }
        }
        // Every ending but a failure exits with 0, and the empty queues show that every queued
        // answer was used.
        EXPECT_EQ(platform.exitStatus, ending == Ending::failure ? 1 : 0);
        if (ending != Ending::failure) {
            EXPECT_TRUE(platform.dialogAnswers.empty());
            EXPECT_TRUE(platform.questionAnswers.empty());
        }
    }

    // Only the files the sessions made: one destination for each conversion, none for an
    // equal-type cycle or a failure, and no temporary file.
    int destinations = 0;
    for (const auto& name : folder.names()) {
        EXPECT_TRUE(name.starts_with("source-") || name.starts_with("dest-")) << name;
        destinations += name.starts_with("dest-") ? 1 : 0;
    }
    // Destination names are unique per cycle, so their count equals the conversions counted.
    EXPECT_EQ(destinations, conversions);
    std::cout << conversions << " conversions, " << noOps << " equal-type cycles\n";
}

} // namespace
} // namespace tintmill
