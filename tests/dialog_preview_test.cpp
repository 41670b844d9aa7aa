// The preview beside the file dialogs, apart from any toolkit: what the flow asks each dialog
// to preview, the captions and swatch grids, and the thread that reads for the panel.
#include "support/palette_files.h"
#include "support/recording_platform.h"
#include "ui/frm_tintmill.h"
#include "ui/palette_preview.h"

#include <gtest/gtest.h>

#include <condition_variable>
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
                                  "least 1047"}));
    EXPECT_EQ(ui::sourcePreview(in, FormatTag::JASC).caption.substr(0, 13), "in.pal, line ");
    // A sentence of its own, which begins with a capital where it does not with the name.
    EXPECT_EQ(ui::sourcePreview((folder / "gone.pal").string(), FormatTag::JASC).caption,
              "Cannot open gone.pal: No such file or directory");
    EXPECT_EQ(ui::previewFor({}, in).caption, "768 bytes of RGB");
    EXPECT_EQ(ui::previewFor({in, FormatTag::SC}, "").caption, "Read as StarCraft: 256 colours");
    EXPECT_EQ(ui::previewFor({}, ""), ui::PreviewContent{});
    EXPECT_EQ(ui::previewFor({}, folder.path().string()), ui::PreviewContent{});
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
            return ui::PreviewContent{{}, caption};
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
    worker.request([] { return ui::PreviewContent{{}, "latest"}; });
    EXPECT_EQ(worker.take(), std::nullopt);
    held->release();
    readyCalled.get_future().wait();
    EXPECT_EQ(worker.take(), (ui::PreviewContent{{}, "latest"}));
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
