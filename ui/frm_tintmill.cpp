#include "ui/frm_tintmill.h"

#include "tintmill/file_error.h"
#include "tintmill/text_paths.h"

#include <exception>
#include <filesystem>

namespace tintmill::ui {

namespace {

constexpr const char* paletteFilter = "Palette files (*.pal)|*.pal|All files (*.*)|*.*";
constexpr const char* sourceTitle = "Choose source palette filename & type";
constexpr const char* destinationTitle = "Choose destination palette filename & type";

} // namespace

frmTintmill::frmTintmill(Platform& platform) : CommonDialog1(platform), m_platform(platform) {
    m_platform.onChoiceSelected(Choice::JASC, [this] { runHandler(&frmTintmill::JASC_Click); });
    m_platform.onChoiceSelected(Choice::MS, [this] { runHandler(&frmTintmill::MS_Click); });
    m_platform.onChoiceSelected(Choice::SC, [this] { runHandler(&frmTintmill::SC_Click); });
}

void frmTintmill::load() {
    runHandler(&frmTintmill::Form_Load);
}

void frmTintmill::runHandler(void (frmTintmill::*handler)()) {
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        m_platform.reportFailure(
            asSentence(error.what(), {pathFromUtf8(SourceFile), pathFromUtf8(DestFile)}));
    }
}

void frmTintmill::Form_Load() {
    m_platform.clearChoice(Choice::JASC);
    m_platform.clearChoice(Choice::MS);
    m_platform.clearChoice(Choice::SC);
    m_platform.selectChoice(Choice::Option1);

    auto& dialog = CommonDialog1.settings;
    dialog.title = sourceTitle;
    dialog.filter = paletteFilter;
    dialog.flags = flagFileMustExist;
    dialog.cancelError = false;
    dialog.filterIndex = 0;
    CommonDialog1.ShowOpen();
    SourceFile = dialog.fileName;

    m_platform.setCaption("Source Palette Type");
    m_platform.showWindow();
    if (dialog.fileName.empty())
        m_platform.unload();
}

void frmTintmill::choiceClicked(FormatTag tag) {
    if (!SourceType) {
        SourceType = tag;
        m_platform.selectChoice(Choice::Option1);
        m_platform.hideWindow();

        auto& dialog = CommonDialog1.settings;
        dialog.title = destinationTitle;
        dialog.filter = paletteFilter;
        dialog.flags = flagHideReadOnly;
        dialog.cancelError = false;
        dialog.filterIndex = 0;
        dialog.fileName.clear();
        // Its panel shows the source as the chosen type reads it.
        CommonDialog1.ShowSave({SourceFile, SourceType});
        DestFile = dialog.fileName;

        m_platform.setCaption("Destination Palette Type");
        m_platform.showWindow();
        if (dialog.fileName.empty())
            m_platform.unload();
    } else if (!DestType) {
        m_platform.hideWindow();
        DestType = tag;
        m_platform.selectChoice(Choice::Option1);
        Convert();
    }
}

void frmTintmill::Convert() {
    runPass(pathFromUtf8(SourceFile), *SourceType, pathFromUtf8(DestFile), *DestType);

    if (m_platform.ask("Convert another file?", "Tintmill") == Answer::no) {
        m_platform.unload();
        return;
    }

    m_platform.selectChoice(Choice::Option1);
    SourceType.reset();
    DestType.reset();

    // Filter and flags are deliberately left as the destination dialog set them.
    auto& dialog = CommonDialog1.settings;
    dialog.title = sourceTitle;
    dialog.cancelError = false;
    dialog.filterIndex = 0;
    dialog.fileName.clear();
    CommonDialog1.ShowOpen();
    SourceFile = dialog.fileName;

    m_platform.selectChoice(Choice::Option1);
    m_platform.setCaption("Source Palette Type");
    m_platform.showWindow();
    if (dialog.fileName.empty())
        m_platform.unload();
}

} // namespace tintmill::ui
