// The platform interface on the plain Win32 API: a window of our own class with four
// auto radio buttons, the common file dialogs and message boxes.
#pragma once

#include "ui/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>
#include <functional>
#include <optional>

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
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void layOut();
    void activate();
    void end(int status);

    HWND m_owner = nullptr; // hidden; owns the dialogs and message boxes
    HWND m_window = nullptr;
    std::array<HWND, 4> m_buttons{};
    HFONT m_font = nullptr;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    std::array<std::function<void()>, 4> m_handlers;
    bool m_shownBefore = false;
    HWND m_lastFocus = nullptr; // the choice that had the focus when the window was hidden
    bool m_focusingInCode = false;
    std::optional<int> m_exitStatus;
};

// "Description|pattern|..." as the NUL-separated pairs the common dialogs take.
std::wstring win32Filter(const std::string& filter);

} // namespace tintmill::ui
