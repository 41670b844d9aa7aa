// The common Open and Save dialogs with the preview panel beside their file list: the hook
// that drives the panel, and the sizing that fits a dialog to the screen.
#pragma once

#include "ui/platform.h"

#include <windows.h>

#include <optional>
#include <string>

namespace tintmill::ui {

// Shows the dialog of `kind`, owned by `owner`: the file chosen, or nothing when the user
// cancels. Throws when the dialog reports an error.
std::optional<std::string> showCommonFileDialog(HWND owner, FileDialogKind kind,
                                                const FileDialogSettings& settings,
                                                const DialogPreview& preview);

} // namespace tintmill::ui
