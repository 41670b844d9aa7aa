// The preview beside the file dialogs, apart from any toolkit: what the flow asks each dialog
// to preview, the captions and swatch grids, and the thread that reads for the panel.
#include "support/palette_files.h"
#include "support/recording_platform.h"
#include "tintmill/preview.h"
#include "tintmill/text_paths.h"
#include "ui/frm_tintmill.h"
#include "ui/palette_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace tintmill {
namespace {

using ui::Choice;
using ui::DialogPreview;

// The open dialogs preview the file under selection; each save dialog, the source just
// chosen, as the type just chosen.
TEST(DialogPreview, SaveDialogPreviewsTheChosenSourceAndType) {
    test::ScratchFolder folder;
    const std::string in = (folder / "in.pal").string();
    const std::string out = (folder / "out.pal").string();
    test::writeFile(in, test::rawBytes(test::samplePalette()));
    test::RecordingPlatform platform;
    platform.dialogAnswers = {in, out, out, in};
    platform.questionAnswers = {ui::Answer::yes, ui::Answer::no};
    ui::frmTintmill form(platform);
    form.load();
    platform.click(Choice::SC);
    platform.click(Choice::MS);
    platform.click(Choice::MS);
    platform.click(Choice::SC);
    EXPECT_EQ(platform.exitStatus, 0);
    const std::vector<DialogPreview> expected = {{}, {in, FormatTag::SC}, {}, {out, FormatTag::MS}};
    EXPECT_EQ(platform.previews, expected);
}

TEST(DialogPreview, SwatchGridIsSquareAndJustLargeEnough) {
    const std::tuple<std::size_t, int, int> cases[] = {
        {256, 16, 16}, {255, 16, 16}, {16, 4, 4}, {32, 6, 6}, {2, 2, 1}, {1, 1, 1}, {0, 0, 0},
    };
    for (const auto& [count, columns, rows] : cases) {
        SCOPED_TRACE(count);
        const ui::SwatchGrid grid = ui::swatchGrid(count);
        EXPECT_EQ(grid.columns, columns);
        EXPECT_EQ(grid.rows, rows);
    }
}

TEST(DialogPreview, CaptionsNameTheChoiceOrGiveTheConversionsSentence) {
    test::ScratchFolder folder;
    const auto palette = test::samplePalette();
    test::writeFile(folder / "in.pal", test::rawBytes(palette));
    const std::string in = (folder / "in.pal").string();
    const ui::PreviewContent asRaw = ui::sourcePreview(in, FormatTag::SC);
    EXPECT_EQ(asRaw.caption, "Read as StarCraft: 256 colours");
    EXPECT_EQ(asRaw.colours, std::vector<PaletteEntry>(palette.begin(), palette.end()));
    EXPECT_EQ(ui::sourcePreview(in, FormatTag::MS),
              (ui::PreviewContent{{},
                                  "in.pal is 768 bytes; a 256-colour RIFF palette needs at "
                                  "least 1047",
                                  "This file looks like a StarCraft palette, not Microsoft: "
                                  "reading it as Microsoft fails"}));
    EXPECT_EQ(ui::sourcePreview(in, FormatTag::JASC).caption.substr(0, 13), "in.pal, line ");
    // A sentence of its own, which begins with a capital where it does not with the name.
    EXPECT_EQ(ui::sourcePreview((folder / "gone.pal").string(), FormatTag::JASC).caption,
              "Cannot open gone.pal: No such file or directory");
    EXPECT_EQ(ui::previewFor({}, in).caption, "768 bytes of RGB. Choose StarCraft to convert it.");
    EXPECT_EQ(ui::previewFor({in, FormatTag::SC}, "").caption, "Read as StarCraft: 256 colours");
    EXPECT_EQ(ui::previewFor({}, ""), ui::PreviewContent{});
    EXPECT_EQ(ui::previewFor({}, folder.path().string()), ui::PreviewContent{});
}

// A type chosen for the source that its content contradicts is a warning, in full words,
// beside the colours it scrambles or the sentence the reading fails with; a type that fits
// adds nothing.
TEST(DialogPreview, SourceOfAnotherFormatThanChosenIsAWarning) {
    const auto palette = test::samplePalette();
    const std::string readAsStarCraft = "Read as StarCraft: 256 colours";
    const std::string readAsMicrosoft = "Read as Microsoft: 256 colours";
    struct Case {
        const char* name;
        std::string bytes;
        FormatTag type;
        std::optional<std::string> caption; // none: the sentence the conversion fails with
        std::string warning;
    };
    const Case cases[] = {
        {"JASC-PAL as Microsoft", test::jascText(palette), FormatTag::MS, readAsMicrosoft,
         "This file looks like a JASC (Paintshop Pro) palette, not Microsoft: the colours shown "
         "are what Microsoft would make of it"},
        {"JASC-PAL as StarCraft", test::jascText(palette), FormatTag::SC, readAsStarCraft,
         "This file looks like a JASC (Paintshop Pro) palette, not StarCraft: the colours shown "
         "are what StarCraft would make of it"},
        {"RIFF as StarCraft", test::riffBytes(palette), FormatTag::SC, readAsStarCraft,
         "This file looks like a Microsoft palette, not StarCraft: the colours shown are what "
         "StarCraft would make of it"},
        {"raw as Microsoft", test::rawBytes(palette), FormatTag::MS, std::nullopt,
         "This file looks like a StarCraft palette, not Microsoft: reading it as Microsoft fails"},
        {"GIMP palette as JASC", test::gplText(std::span(palette).first(4), "Four"),
         FormatTag::JASC, std::nullopt,
         "This file looks like a GIMP palette, not JASC (Paintshop Pro): reading it as JASC "
         "(Paintshop Pro) fails"},
        {"GIMP palette as StarCraft", test::gplText(palette, "All"), FormatTag::SC, readAsStarCraft,
         "This file looks like a GIMP palette, not StarCraft: the colours shown are what "
         "StarCraft would make of it"},
        {"ACT palette as StarCraft", test::actBytes(std::span(palette).first(16)), FormatTag::SC,
         readAsStarCraft,
         "This file looks like an ACT palette, not StarCraft: the colours shown are what "
         "StarCraft would make of it"},
        {"JASC-PAL as JASC", test::jascText(palette), FormatTag::JASC,
         "Read as JASC (Paintshop Pro): 256 colours", ""},
        {"RIFF as Microsoft", test::riffBytes(palette), FormatTag::MS, readAsMicrosoft, ""},
        {"raw as StarCraft", test::rawBytes(palette), FormatTag::SC, readAsStarCraft, ""},
        // No format fits: nothing to name.
        {"a text as StarCraft", std::string(768, 'x') + "\n", FormatTag::SC, readAsStarCraft, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchFolder folder;
        test::writeFile(folder / "in.pal", c.bytes);
        const std::string in = (folder / "in.pal").string();
        const ui::PreviewContent shown = ui::sourcePreview(in, c.type);
        EXPECT_EQ(shown.caption, c.caption.value_or(previewConversion(in, c.type).failure));
        EXPECT_EQ(shown.warning, c.warning);
        // The colours stay as the chosen type reads them, scrambled or not.
        EXPECT_EQ(shown.colours.size(), c.caption ? 256u : 0u);
    }
}

// The open dialog's panel says what this program does with the file: which type to choose,
// or, for a file it does not convert, which it does and that tintmill-convert converts this.
TEST(DialogPreview, SourceCaptionSaysWhatThisProgramDoes) {
    const auto palette = test::samplePalette();
    const auto first = [&palette](std::size_t count) {
        return std::span<const PaletteEntry>(palette).first(count);
    };
    std::string jasc16 = "JASC-PAL\n0100\n16\n";
    for (const PaletteEntry& e : first(16))
        jasc16 += std::to_string(e.red) + ' ' + std::to_string(e.green) + ' ' +
                  std::to_string(e.blue) + '\n';
    std::string jasc256Lf = test::jascText(palette);
    for (std::size_t at = jasc256Lf.find("\r\n"); at != std::string::npos;
         at = jasc256Lf.find("\r\n", at))
        jasc256Lf.erase(at, 1);
    std::string riff16 = test::riffBytes(palette).substr(0, 24 + 16 * 4);
    riff16[4] = char(riff16.size() - 8);
    riff16[5] = 0;
    riff16[16] = char(4 + 16 * 4);
    riff16[17] = 0;
    riff16[22] = 16;
    riff16[23] = 0;
    const std::string others =
        ". This program converts 256-colour JASC (Paintshop Pro), Microsoft and StarCraft "
        "palettes; tintmill-convert converts this one.";
    const std::pair<std::string, std::string> cases[] = {
        {test::jascText(palette),
         "JASC-PAL, 256 colours. Choose JASC (Paintshop Pro) to convert it."},
        {jasc16, "JASC-PAL, 16 colours. This program converts 256-colour JASC (Paintshop Pro) "
                 "files with CR LF line ends; tintmill-convert converts this one."},
        {jasc256Lf, "JASC-PAL, 256 colours. This program converts 256-colour JASC (Paintshop "
                    "Pro) files with CR LF line ends; tintmill-convert converts this one."},
        {test::riffBytes(palette), "RIFF palette, 256 colours. Choose Microsoft to convert it."},
        {riff16, "RIFF palette, 16 colours. This program converts 256-colour Microsoft palettes "
                 "as Windows writes them; tintmill-convert converts this one."},
        {test::rawBytes(palette), "768 bytes of RGB. Choose StarCraft to convert it."},
        {test::vgaBytes(palette),
         "768 bytes of RGB, none above 63: perhaps a VGA palette. Choose StarCraft to convert its "
         "bytes as they are; tintmill-convert --from vga converts a VGA palette."},
        {test::gplText(first(32), "Sample"), "GIMP palette, 32 colours" + others},
        {test::hexText(first(8)), "Hex palette, 8 colours" + others},
        {"hello", "Not a palette: no palette format fits its 5 bytes"},
    };
    test::ScratchFolder folder;
    for (const auto& [bytes, caption] : cases) {
        SCOPED_TRACE(caption);
        test::writeFile(folder / "in.pal", bytes);
        EXPECT_EQ(ui::selectionPreview((folder / "in.pal").string()).caption, caption);
    }
}

// Of the palettes other programs wrote, the panel tells to choose a type for exactly those
// this program converts: the conversion of every other one fails or reads other colours.
TEST(DialogPreview, RealPalettesThisProgramConverts) {
    const char* folderSetting = std::getenv("TINTMILL_REAL_PALETTES");
    const std::filesystem::path folder = folderSetting ? folderSetting : "";
    if (folder.empty() || !std::filesystem::is_directory(folder))
        GTEST_SKIP() << "the real palettes are not here";
    test::ScratchFolder scratch;
    int converted = 0;
    int jascFiles = 0;
    int jascConverted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::filesystem::path& file = entry.path();
        const auto preview = previewPalette(file);
        if (!preview || !preview->format)
            continue;
        SCOPED_TRACE(file.filename().string());
        const std::string caption = ui::selectionPreview(file.string()).caption;
        const bool saysChoose = caption.find(". Choose ") != std::string::npos;
        const bool saysOther = caption.ends_with("tintmill-convert converts this one.");
        EXPECT_NE(saysChoose, saysOther) << caption;
        const auto passes = std::find(test::desktopTags.begin(), test::desktopTags.end(),
                                      *preview->format) != test::desktopTags.end();
        if (*preview->format == FormatTag::JASC)
            ++jascFiles;
        if (!saysChoose) {
            // Read by the pass, it fails or gives other colours than the file holds.
            if (passes) {
                const auto read = previewConversion(file, *preview->format);
                EXPECT_TRUE(read.colours.empty() || read.colours != preview->colours);
            }
            continue;
        }
        ++converted;
        if (*preview->format == FormatTag::JASC)
            ++jascConverted;
        const std::string failure = test::failureOf([&] {
            runPass(file, *preview->format, scratch / "out.pal", test::otherTag(*preview->format));
        });
        EXPECT_EQ(failure, "no failure");
    }
    // Six of the twelve: 256 colours after exactly 21 characters of header.
    EXPECT_EQ(jascFiles, 12);
    EXPECT_EQ(jascConverted, 6);
    EXPECT_GT(converted, jascConverted);
}

// A name wider than the panel loses its middle, keeping its start and its extension; the rest
// of the caption wraps as it is. Widths here are counted in bytes.
TEST(DialogPreview, LongWordsAreShortenedInTheirMiddle) {
    const auto bytes = [](const std::string& word) { return static_cast<int>(word.size()); };
    const std::pair<std::string, std::string> cases[] = {
        {"short words stay", "short words stay"},
        {"Not a palette: a-very-long-file-name-of-a-palette.pal, line 4",
         "Not a palette: a-very-long-fi...tte.pal, line 4"},
        {"line\nbreaks-are-kept-around-long-words\nhere", "line\nbreaks-are-kep...ng-words\nhere"},
        // Never inside a character: "\xC3\xA9" is one.
        {std::string(20, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         std::string(14, 'x') + "...\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ui::elideLongWords(text, 25, bytes), shown);
    }
}

// In the open dialog a name that no file has says so; nothing typed, or a folder's name
// (which the dialog goes into), leaves the panel empty.
TEST(DialogPreview, OpenDialogSaysWhenNoFileHasTheName) {
    test::ScratchFolder folder;
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    std::filesystem::create_directory(folder / "sub");
    const std::pair<std::string, std::string> cases[] = {
        {"in.pal", "768 bytes of RGB. Choose StarCraft to convert it."},
        {"missing.pal", "No such file"},
        {"nowhere/missing.pal", "No such file"},
        {"sub", ""},
        {"", ""},
    };
    for (const auto& [name, caption] : cases) {
        SCOPED_TRACE(name);
        const std::string file = name.empty() ? "" : (folder / name).string();
        EXPECT_EQ(ui::previewFor({}, file).caption, caption);
    }
}

// The name in "File name" is the file Open or Save takes, found as the dialog finds it.
TEST(DialogPreview, TypedNameIsTakenWithinTheFolderShown) {
    test::ScratchFolder folder;
    const std::string shown = utf8(folder.path());
    const std::string elsewhere = utf8(folder.path() / "other" / "x.pal");
    const auto in = [&shown](const std::string& name) {
        return utf8(pathFromUtf8(shown) / pathFromUtf8(name));
    };
    struct Case {
        std::string folder;
        std::string typed;
        std::string taken;
    };
    const Case cases[] = {
        {shown, "rainbow.pal", in("rainbow.pal")},
        {shown, "\"rainbow.pal\"", in("rainbow.pal")},
        {shown, "two words.pal", in("two words.pal")},
        {shown, "sub/rainbow.pal", in("sub/rainbow.pal")},
        {shown, elsewhere, elsewhere},
        {"", elsewhere, elsewhere},
        // A folder of no file system (the dialog's "Computer"): only a full path names a file.
        {"", "rainbow.pal", ""},
        // Nothing, or a pattern that the dialog applies as its filter.
        {shown, "", ""},
        {shown, "\"\"", ""},
        {shown, "*.pal", ""},
        {shown, "rainbow?.pal", ""},
#ifdef _WIN32
        {"C:\\art", "D:\\x.pal", "D:\\x.pal"},
        {"C:\\art", "D:/x.pal", "D:/x.pal"},
        // The root of the folder's own drive.
        {"C:\\art", "\\x.pal", "C:\\x.pal"},
        {"C:\\art", "..\\x.pal", "C:\\art\\..\\x.pal"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " | " + c.typed);
        EXPECT_EQ(ui::typedFile(c.folder, c.typed), c.taken);
    }
}

// A job that runs until the test lets it finish.
class HeldJob {
public:
    std::function<ui::PreviewContent()> job(std::string caption) {
        return [this, caption] {
            std::unique_lock lock(m_mutex);
            m_started = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
            return ui::PreviewContent{{}, caption, {}};
        };
    }
    void waitUntilStarted() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }
    void release() {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_released = false;
};

// Only the latest request is shown: a slow read that a newer selection overtook is dropped.
TEST(PreviewWorker, OnlyTheLatestRequestCounts) {
    auto held = std::make_shared<HeldJob>();
    std::promise<void> readyCalled;
    std::mutex readyMutex;
    bool signalled = false;
    ui::PreviewWorker worker([&] {
        const std::lock_guard lock(readyMutex);
        if (!std::exchange(signalled, true))
            readyCalled.set_value();
    });
    worker.request(held->job("slow"));
    held->waitUntilStarted();
    worker.request([] { return ui::PreviewContent{{}, "latest", {}}; });
    EXPECT_EQ(worker.take(), std::nullopt);
    held->release();
    readyCalled.get_future().wait();
    EXPECT_EQ(worker.take(), (ui::PreviewContent{{}, "latest", {}}));
    EXPECT_EQ(worker.take(), std::nullopt); // once
}

// Closing a dialog never waits for a read that hangs; the read ends on its own later.
TEST(PreviewWorker, GoingAwayDoesNotWaitForAStuckRead) {
    auto held = std::make_shared<HeldJob>();
    bool readyAfterwards = false;
    {
        ui::PreviewWorker worker([&] { readyAfterwards = true; });
        worker.request([held] { return held->job("stuck")(); });
        held->waitUntilStarted();
    }
    held->release();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(readyAfterwards);
}

} // namespace
} // namespace tintmill
