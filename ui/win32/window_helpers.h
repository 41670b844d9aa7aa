// Helpers that the type window, the file dialogs and the message boxes share: where a window
// goes on the screen, and what assistive technology says of a control.
#pragma once

#include <windows.h>

#include <string>

namespace tintmill::ui {

// The work area of the monitor that holds most of `window`.
RECT workAreaOf(HWND window);

// Centres `window` on the work area of its monitor.
void centreOnScreen(HWND window);

// What assistive technology says of `control` instead of its own text: its name, or its
// description.
void setAccessibleName(HWND control, const std::wstring& text);
void setAccessibleDescription(HWND control, const std::wstring& text);

} // namespace tintmill::ui
