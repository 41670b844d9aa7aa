/*
 * Places windows on their monitor's work area and sets what assistive technology reads for a
 * control; both accessible-text setters share one helper that goes through the accessibility
 * property service.
 */
#include "ui/win32/window_helpers.h"

// The accessibility GUIDs are defined here, the one unit that uses them.
#include <initguid.h>
#include <oleacc.h>

namespace tintmill::ui {

namespace {

void setAccessibleText(HWND control, const MSAAPROPID& property, const std::wstring& text) {
    IAccPropServices* services = nullptr;
    // If the service can't be created, for instance when COM is not initialised on this thread,
    // nothing is set and the call returns quietly.
    if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IAccPropServices, reinterpret_cast<void**>(&services))))
        return;
    services->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, property,
                             text.c_str());
    services->Release();
}

} // namespace

RECT workAreaOf(HWND window) {
    MONITORINFO monitor{};
    // cbSize must be set before GetMonitorInfoW fills the struct; a window on no monitor falls
    // back to the primary one.
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    return monitor.rcWork;
}

void centreOnScreen(HWND window) {
    RECT frame{};
    ::GetWindowRect(window, &frame);
    const RECT work = workAreaOf(window);
    // Size and Z order stay; e.g. a 400-pixel-wide window on a work area from 0 to 1920 gets left
    // (1920 - 400) / 2 = 760.
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void setAccessibleName(HWND control, const std::wstring& text) {
    setAccessibleText(control, PROPID_ACC_NAME, text);
}

void setAccessibleDescription(HWND control, const std::wstring& text) {
    setAccessibleText(control, PROPID_ACC_DESCRIPTION, text);
}

} // namespace tintmill::ui
