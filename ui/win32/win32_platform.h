// The platform interface on the plain Win32 API: a window of our own class with four
// auto radio buttons, the common file dialogs and message boxes.
#pragma once

#include "ui/platform.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tintmill::ui {

class Win32Platform final : public Platform {
public:
    Win32Platform();
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    // Runs `load` (the window is still hidden), then the message loop until the window is
    // unloaded or a failure was reported. Returns the program's exit status.
    int run(const std::function<void()>& load);

    void showWindow() override;
    void hideWindow() override;
    void setCaption(const std::string& caption) override;
    void clearChoice(Choice choice) override;
    void selectChoice(Choice choice) override;
    void onChoiceSelected(Choice choice, std::function<void()> handler) override;
    std::optional<std::string> showFileDialog(FileDialogKind kind,
                                              const FileDialogSettings& settings,
                                              const DialogPreview& preview) override;
    Answer ask(const std::string& text, const std::string& title) override;
    void unload() override;
    void reportFailure(const std::string& message) override;

private:
    // The window's handles and its message handling, which need the Windows headers: kept
    // in the .cpp, so that including this header pulls in none.
    struct Native;

    void layOut();
    void activate();
    void end(int status);

    std::unique_ptr<Native> m_native;
    std::array<std::function<void()>, 4> m_handlers;
    bool m_shownBefore = false;
    bool m_focusingInCode = false;
    std::optional<int> m_exitStatus;
};

// "Description|pattern|..." as the NUL-separated pairs the common dialogs take.
std::wstring win32Filter(const std::string& filter);

} // namespace tintmill::ui
