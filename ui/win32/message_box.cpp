/*
 * Centres a message box by hooking window activations on the calling thread just before
 * MessageBoxW runs; the hook moves the first window activated and then removes itself.
 */
#include "ui/win32/message_box.h"

#include "ui/win32/window_helpers.h"

#include <utility>

namespace tintmill::ui {

namespace {

thread_local HHOOK centringHook = nullptr;

LRESULT CALLBACK centreOnActivation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && centringHook) {
        centreOnScreen(reinterpret_cast<HWND>(wParam));
        ::UnhookWindowsHookEx(std::exchange(centringHook, nullptr));
        return 0;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

int centredMessageBox(HWND owner, const std::wstring& text, const std::wstring& title, UINT type) {
    centringHook =
        ::SetWindowsHookExW(WH_CBT, &centreOnActivation, nullptr, ::GetCurrentThreadId());
    const int answer = ::MessageBoxW(owner, text.c_str(), title.c_str(), type);
    // Still set only when no activation reached the hook, such as when the box never opened.
    if (centringHook)
        ::UnhookWindowsHookEx(std::exchange(centringHook, nullptr));
    return answer;
}

} // namespace tintmill::ui
