// The window-system operations the conversion flow uses. Each platform implements this
// interface in its own folder (qt/, win32/); tests use a recording fake.
#pragma once

#include "tintmill/pass.h"

#include <functional>
#include <optional>
#include <string>

namespace tintmill::ui {

// The window's four radio buttons. Option1 lies almost wholly outside the client area; the
// flow selects it to clear the visible three.
enum class Choice { JASC, MS, SC, Option1 };

enum class FileDialogKind { open, save };

enum class Answer { yes, no };

// Common-dialog flags, with their Windows values.
inline constexpr unsigned flagHideReadOnly = 4;     // OFN_HIDEREADONLY
inline constexpr unsigned flagFileMustExist = 4096; // OFN_FILEMUSTEXIST

// Settings of the file-dialog component; each stays as last set until set again.
struct FileDialogSettings {
    std::string title;
    std::string filter;  // "description|pattern|description|pattern..."
    int filterIndex = 0; // 0 and 1 both select the first entry
    unsigned flags = 0;
    bool cancelError = false;
    std::string fileName; // in and out: the chosen full path (UTF-8)

    friend bool operator==(const FileDialogSettings&, const FileDialogSettings&) = default;
};

// What a file dialog's panel previews: the file under selection (the source dialog), or
// the chosen source as its chosen type will read it (the destination dialog).
struct DialogPreview {
    std::string sourceFile; // UTF-8; empty: the file under selection
    std::optional<FormatTag> sourceType;

    friend bool operator==(const DialogPreview&, const DialogPreview&) = default;
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual void setCaption(const std::string& caption) = 0;

    virtual void clearChoice(Choice choice) = 0;
    virtual void selectChoice(Choice choice) = 0;
    // `handler` runs whenever the user selects `choice` (by mouse or keyboard); never for a
    // change made through selectChoice or clearChoice.
    virtual void onChoiceSelected(Choice choice, std::function<void()> handler) = 0;

    // Modal; the chosen path, or nothing when the user cancelled. A panel beside the file
    // list shows `preview`.
    virtual std::optional<std::string> showFileDialog(FileDialogKind kind,
                                                      const FileDialogSettings& settings,
                                                      const DialogPreview& preview) = 0;

    // Modal Yes/No box, Yes the default button, no icon.
    virtual Answer ask(const std::string& text, const std::string& title) = 0;

    // The window goes away for good; the program ends, with status 0, once the running
    // handler returns.
    virtual void unload() = 0;

    // Shows `message` in a modal box titled "Tintmill"; the program then ends with a
    // non-zero status.
    virtual void reportFailure(const std::string& message) = 0;
};

} // namespace tintmill::ui
