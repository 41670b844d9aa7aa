#include "ui/frm_tintmill.h"

#include "tintmill/file_error.h"
#include "tintmill/palette.h"
#include "tintmill/text_paths.h"

#include <exception>
#include <filesystem>
#include <string_view>

namespace tintmill::ui {

namespace {

constexpr const char* paletteFilter = "Palette files (*.pal)|*.pal|All files (*.*)|*.*";
constexpr const char* sourceTitle = "Choose source palette filename & type";
constexpr const char* destinationTitle = "Choose destination palette filename & type";

// `path` as one word of a command typed into the platform's shell.
std::string shellWord(const std::string& path) {
    constexpr std::string_view plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "0123456789_-+.,/:@%\\";
    if (!path.empty() && path.find_first_not_of(plain) == std::string::npos)
        return path;
#ifdef _WIN32
    return '"' + path + '"'; // no Windows file name holds a double quote
#else
    std::string word = "'";
    for (const char c : path)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
#endif
}

// Where the pass fails on a source that tintmill-convert reads and `destType` holds, the
// command that converts it: " tintmill-convert converts this file: tintmill-convert --to MS
// 'a.pal' 'b.pal'". The source is read as the command line reads it, within its limits.
std::string wayOut(const std::string& sourceUtf8, FormatTag destType, const std::string& destUtf8) {
    const std::filesystem::path source = pathFromUtf8(sourceUtf8);
    std::error_code error;
    if (!std::filesystem::is_regular_file(source, error))
        return {};
    try {
        const ReadResult read = readPalette({.path = source, .bytes = std::nullopt}, std::nullopt);
        if (whyNotHeld(displayName(source), read.colours.size(), destType))
            return {};
    } catch (const std::exception&) {
        return {};
    }
    return " tintmill-convert converts this file: tintmill-convert --to " +
           std::string(formatTagText(destType)) + ' ' + printableText(shellWord(sourceUtf8)) + ' ' +
           printableText(shellWord(destUtf8));
}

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
        std::string message =
            asSentence(error.what(), {pathFromUtf8(SourceFile), pathFromUtf8(DestFile)});
        // Only the pass runs once both types are chosen; where it refuses a file that the
        // command line converts, say how.
        if (SourceType && DestType) {
            if (const std::string command = wayOut(SourceFile, *DestType, DestFile);
                !command.empty()) {
                if (!message.ends_with('.'))
                    message += '.';
                message += command;
            }
        }
        m_platform.reportFailure(message);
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
