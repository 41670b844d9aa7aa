// The conversion flow, driven through scripted sessions against the recording platform:
// the exact operations, in order, for each path a user can take.
#include "support/palette_files.h"
#include "support/recording_platform.h"
#include "ui/frm_tintmill.h"

#include <gtest/gtest.h>

namespace tintmill {
namespace {

using test::RecordingPlatform;
using test::ScratchFolder;
using ui::Answer;
using ui::Choice;
using Lines = std::vector<std::string>;

// The filter string the recording platform logs for both the open and save dialogs in these
// sessions.
const std::string filter = "Palette files (*.pal)|*.pal|All files (*.*)|*.*";

// The expected log line for the source dialog. `flags` is 4096 on the first cycle and 4 on later
// ones. `result` is the chosen path, or "cancel".
std::string sourceDialog(unsigned flags, const std::string& result) {
    return "open dialog \"Choose source palette filename & type\" filter \"" + filter +
           "\" index 0 flags " + std::to_string(flags) + " name \"\" -> " + result;
}

// The destination dialog is always logged with flags 4.
std::string destinationDialog(const std::string& result) {
    return "save dialog \"Choose destination palette filename & type\" filter \"" + filter +
           "\" index 0 flags 4 name \"\" -> " + result;
}

// Takes `a` by value and appends `b`, so expected logs can be built from pieces without changing
// the shared constants.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What every session logs when the form loads, before its first dialog.
const Lines start = {"clear JASC", "clear MS", "clear SC", "select Option1"};
const Lines sourceWindow = {"caption Source Palette Type", "show"};

// After a source type is clicked, the form resets its selection and hides. It then asks for the
// destination, and finally shows itself again captioned for the destination type.
Lines sourceChoice(const std::string& choice, const std::string& dialogResult) {
    return {"click " + choice,
            "select Option1",
            "hide",
            destinationDialog(dialogResult),
            "caption Destination Palette Type",
            "show"};
}

// After the destination type click, the form hides and resets. The conversion, and any failure or
// question, follows these lines.
Lines destinationChoice(const std::string& choice) {
    return {"click " + choice, "hide", "select Option1"};
}

Lines question(const std::string& answer) {
    return {"ask \"Convert another file?\" title \"Tintmill\" -> " + answer};
}

// The second and later cycles: the filter and flags stay as the destination dialog left them.
Lines nextCycle(const std::string& dialogResult) {
    // Each later cycle resets the selection before and after the source dialog, then shows the
    // source window again.
    return Lines{"select Option1", sourceDialog(4, dialogResult), "select Option1"} + sourceWindow;
}

struct Session {
    const char* name;
    // std::nullopt cancels that dialog, which is logged as "-> cancel". Answers are used in the
    // order listed.
    std::vector<std::optional<std::string>> dialogAnswers; // "{dir}" stands for the folder
    std::vector<Choice> clicks;
    std::vector<Answer> questionAnswers;
    Lines expectedLog;
    // The status the platform records when the program ends: 0 for a normal end, 1 after a
    // failure.
    int exitStatus;
    std::vector<std::string> expectedFiles; // the folder afterwards (in.pal and bad.pal exist)
};

// The search restarts after the inserted text. A replacement that contains `from` is therefore not
// replaced again, and the loop always ends.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

TEST(ConversionFlow, ScriptedSessions) {
    // In the "two cycles" session, MS is both source and destination of the second cycle. The
    // question is still asked, yet no same.pal is expected in the folder. In the failing sessions,
    // no destination file is expected.
    const Session sessions[] = {
        {"cancel the first dialog",
         {std::nullopt},
         {},
         {},
         start + Lines{sourceDialog(4096, "cancel")} + sourceWindow + Lines{"unload"},
         0,
         {"bad.pal", "in.pal"}},

        {"cancel the destination dialog",
         {"{dir}/in.pal", std::nullopt},
         {Choice::SC},
         {},
         start + Lines{sourceDialog(4096, "{dir}/in.pal")} + sourceWindow +
             sourceChoice("SC", "cancel") + Lines{"unload"},
         0,
         {"bad.pal", "in.pal"}},

        {"convert, then No",
         {"{dir}/in.pal", "{dir}/out.pal"},
         {Choice::SC, Choice::JASC},
         {Answer::no},
         start + Lines{sourceDialog(4096, "{dir}/in.pal")} + sourceWindow +
             sourceChoice("SC", "{dir}/out.pal") + destinationChoice("JASC") + question("No") +
             Lines{"unload"},
         0,
         {"bad.pal", "in.pal", "out.pal"}},

        {"convert, Yes, then cancel the next source dialog",
         {"{dir}/in.pal", "{dir}/out.pal", std::nullopt},
         {Choice::SC, Choice::MS},
         {Answer::yes},
         start + Lines{sourceDialog(4096, "{dir}/in.pal")} + sourceWindow +
             sourceChoice("SC", "{dir}/out.pal") + destinationChoice("MS") + question("Yes") +
             nextCycle("cancel") + Lines{"unload"},
         0,
         {"bad.pal", "in.pal", "out.pal"}},

        {"two cycles, the same choice picked twice in the second",
         {"{dir}/in.pal", "{dir}/out.pal", "{dir}/out.pal", "{dir}/same.pal"},
         {Choice::SC, Choice::MS, Choice::MS, Choice::MS},
         {Answer::yes, Answer::no},
         start + Lines{sourceDialog(4096, "{dir}/in.pal")} + sourceWindow +
             sourceChoice("SC", "{dir}/out.pal") + destinationChoice("MS") + question("Yes") +
             nextCycle("{dir}/out.pal") + sourceChoice("MS", "{dir}/same.pal") +
             destinationChoice("MS") + question("No") + Lines{"unload"},
         0,
         {"bad.pal", "in.pal", "out.pal"}},

        {"a failed conversion ends the program",
         {"{dir}/bad.pal", "{dir}/out.pal"},
         {Choice::JASC, Choice::SC},
         {},
         start + Lines{sourceDialog(4096, "{dir}/bad.pal")} + sourceWindow +
             sourceChoice("JASC", "{dir}/out.pal") + destinationChoice("SC") +
             Lines{"failure {dir}/bad.pal, line 4: green value \"x\" is not a number"},
         1,
         {"bad.pal", "in.pal"}},

        {"a missing source accepted in the second cycle fails cleanly",
         {"{dir}/in.pal", "{dir}/out.pal", "{dir}/missing.pal", "{dir}/out2.pal"},
         {Choice::SC, Choice::JASC, Choice::SC, Choice::MS},
         {Answer::yes},
         start + Lines{sourceDialog(4096, "{dir}/in.pal")} + sourceWindow +
             sourceChoice("SC", "{dir}/out.pal") + destinationChoice("JASC") + question("Yes") +
             nextCycle("{dir}/missing.pal") + sourceChoice("SC", "{dir}/out2.pal") +
             destinationChoice("MS") +
             Lines{"failure Cannot open {dir}/missing.pal: No such file or directory"},
         1,
         {"bad.pal", "in.pal", "out.pal"}},
    };

    const auto palette = test::samplePalette();
    for (const Session& session : sessions) {
        SCOPED_TRACE(session.name);
        ScratchFolder folder;
        const std::string dir = folder.path().string();
        test::writeFile(folder / "in.pal", test::rawBytes(palette));
        test::writeFile(folder / "bad.pal", test::jascHeader + "1 x 3\r\n");

        RecordingPlatform platform;
        // Paths are queued with the real folder substituted for "{dir}". A cancelled dialog stays
        // std::nullopt.
        for (const auto& answer : session.dialogAnswers)
            platform.dialogAnswers.push_back(
                answer ? std::optional(replaceAll(*answer, "{dir}", dir)) : std::nullopt);
        platform.questionAnswers.assign(session.questionAnswers.begin(),
                                        session.questionAnswers.end());

        // `load` opens the first dialog. Each later click drives the flow up to its next dialog or
        // question.
        ui::frmTintmill form(platform);
        form.load();
        for (const Choice click : session.clicks)
            platform.click(click);

        Lines log;
        // Turns the folder back into "{dir}", so the expected lines do not depend on where the
        // scratch folder is.
        for (const auto& line : platform.log)
            log.push_back(replaceAll(line, dir, "{dir}"));
        EXPECT_EQ(log, session.expectedLog);
        EXPECT_EQ(platform.exitStatus, session.exitStatus);
        // Every scripted answer was used, so the flow asked exactly as many times as the session
        // planned.
        EXPECT_TRUE(platform.dialogAnswers.empty() && platform.questionAnswers.empty());
        EXPECT_EQ(folder.names(), session.expectedFiles);
    }
}

TEST(ConversionFlow, StateFollowsTheQuestions) {
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    RecordingPlatform platform;
    platform.dialogAnswers = {(folder / "in.pal").string(), (folder / "out.pal").string(),
                              std::nullopt};
    platform.questionAnswers = {Answer::yes};
    ui::frmTintmill form(platform);

    form.load();
    EXPECT_EQ(form.SourceFile, (folder / "in.pal").string());
    // No source type is known until the source window is clicked.
    EXPECT_EQ(form.SourceType, std::nullopt);

    platform.click(Choice::SC);
    EXPECT_EQ(form.SourceType, FormatTag::SC);
    EXPECT_EQ(form.DestType, std::nullopt);
    EXPECT_EQ(form.DestFile, (folder / "out.pal").string());

    // MS converts the file. The queued Yes starts a new cycle, and the third dialog answer,
    // std::nullopt, cancels its source dialog.
    platform.click(Choice::MS);
    // Yes began a new cycle, whose source dialog was cancelled.
    EXPECT_EQ(form.SourceType, std::nullopt);
    EXPECT_EQ(form.DestType, std::nullopt);
    EXPECT_EQ(form.SourceFile, "");
    // After that cancelled source dialog, the dialog's flags are left at `ui::flagHideReadOnly`.
    EXPECT_EQ(form.CommonDialog1.settings.flags, ui::flagHideReadOnly);
    // An MS destination holds the sample palette in RIFF form.
    EXPECT_EQ(test::readFile(folder / "out.pal"), test::riffBytes(test::samplePalette()));
}

// A pass that fails on a file tintmill-convert converts names the command that does, with
// the chosen paths and destination type; a failure says what the whole line holds where the
// pass read only part of it.
TEST(ConversionFlow, FailureNamesTheWayOut) {
    std::string jasc16Lf = "JASC-PAL\n0100\n16\n205 205 172\n";
    for (int i = 1; i < 16; ++i)
        jasc16Lf += "1 2 3\n";
    std::string jasc300Lf = "JASC-PAL\n0100\n300\n";
    for (int i = 0; i < 300; ++i)
        jasc300Lf += "1 2 3\n";
        // A name with a space in the quotes of the system's own shell.
#ifdef _WIN32
    const std::string quotedSpace = "\"my lf16.pal\"";
#else
    const std::string quotedSpace = "'my lf16.pal'";
#endif
    // The message shared by both 16-colour cases. Only the file name in front of it and the
    // command after it differ.
    const std::string lineFour =
        ", line 4: expected three numbers separated by spaces, found \"205 172\" in the line "
        "\"205 205 172\", whose first 4 characters were read as the end of the 21-character "
        "header. Only 256-colour JASC-PAL files with CR LF line ends can be read.";
    struct Case {
        const char* name;
        std::string file; // within the folder
        std::string bytes;
        Choice destination;
        std::string failure;
    };
    // The 300-colour case expects no tintmill-convert command, since a raw file holds only 256 of
    // those colours.
    const Case cases[] = {
        {"16 colours, LF, to StarCraft", "lf16.pal", jasc16Lf, Choice::SC,
         "lf16.pal" + lineFour +
             " tintmill-convert converts this file: tintmill-convert --to SC lf16.pal "
             "out.pal"},
        {"a name with a space, to Microsoft", "my lf16.pal", jasc16Lf, Choice::MS,
         "my lf16.pal" + lineFour +
             " tintmill-convert converts this file: tintmill-convert --to MS " + quotedSpace +
             " out.pal"},
        // Nothing converts it: no command to give.
        {"a field that is no number", "bad.pal", test::jascHeader + "1 x 3\r\n", Choice::SC,
         "bad.pal, line 4: green value \"x\" is not a number"},
        // tintmill-convert reads it, but a raw file holds only 256 of its colours.
        {"300 colours to StarCraft", "lf300.pal", jasc300Lf, Choice::SC,
         "lf300.pal, line 4: expected three numbers separated by spaces, found \"3\" in "
         "the line \"1 2 3\", whose first 3 characters were read as the end of the "
         "21-character header. Only 256-colour JASC-PAL files with CR LF line ends can be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        test::writeFile(folder / c.file, c.bytes);
        RecordingPlatform platform;
        platform.dialogAnswers = {(folder / c.file).string(), (folder / "out.pal").string()};
        ui::frmTintmill form(platform);
        form.load();
        platform.click(Choice::JASC);
        platform.click(c.destination);
        // The failure is the last line logged, and the program ends with status 1.
        EXPECT_EQ(platform.log.back(), "failure " + c.failure);
        EXPECT_EQ(platform.exitStatus, 1);
    }
}

// A source that vanished while the user picked the destination fails with a message naming
// it, and the old destination is left exactly as it was.
TEST(ConversionFlow, SourceRemovedAfterItWasChosen) {
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    test::writeFile(folder / "out.pal", "old palette");
    RecordingPlatform platform;
    platform.dialogAnswers = {(folder / "in.pal").string(), (folder / "out.pal").string()};
    ui::frmTintmill form(platform);

    form.load();
    platform.click(Choice::SC);
    // Removed between the two clicks, so the source is checked only when the conversion runs.
    std::filesystem::remove(folder / "in.pal"); // gone while the user picks the destination type
    platform.click(Choice::MS);

    // The message names the source by its bare file name, in.pal, not by its full path.
    EXPECT_EQ(platform.log.back(), "failure Cannot open in.pal: No such file or directory");
    EXPECT_EQ(platform.exitStatus, 1);
    // in.pal is gone and no other file was created. out.pal keeps its old bytes.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.pal"});
    EXPECT_EQ(test::readFile(folder / "out.pal"), "old palette");
}

} // namespace
} // namespace tintmill
