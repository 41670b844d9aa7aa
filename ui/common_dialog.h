// The file-dialog component: settings that persist between uses, and its two dialogs.
#pragma once

#include "ui/platform.h"

namespace tintmill::ui {

class CommonDialog {
public:
    explicit CommonDialog(Platform& platform) : m_platform(platform) {}

    FileDialogSettings settings;

    // After either dialog, settings.fileName holds the chosen path, or is unchanged when
    // the user cancelled.
    // The open dialog previews the file under selection; the save dialog, `preview`.
    void ShowOpen() { show(FileDialogKind::open, {}); }
    void ShowSave(const DialogPreview& preview) { show(FileDialogKind::save, preview); }

private:
    void show(FileDialogKind kind, const DialogPreview& preview) {
        if (auto chosen = m_platform.showFileDialog(kind, settings, preview))
            settings.fileName = std::move(*chosen);
    }

    Platform& m_platform;
};

} // namespace tintmill::ui
