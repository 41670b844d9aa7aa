// Message boxes centred on the screen: their owner is hidden, so they would otherwise open
// at the owner's corner.
#pragma once

#include <windows.h>

#include <string>

namespace tintmill::ui {

// MessageBoxW, with the box moved to the centre as it is first activated.
int centredMessageBox(HWND owner, const std::wstring& text, const std::wstring& title, UINT type);

} // namespace tintmill::ui
