// The type window and its four choices. The file dialogs and message boxes that it opens are
// in file_dialog.cpp and message_box.cpp.
#include "ui/win32/win32_platform.h"

#include "tintmill/text_paths.h"

#include "ui/win32/file_dialog.h"
#include "ui/win32/message_box.h"
#include "ui/win32/window_helpers.h"
#include "ui/window_layout.h"

// windows.h first: the other Windows headers build on it.
#include <windows.h>

// The task bar's GUIDs are defined here, the one unit that uses them.
#include <initguid.h>
#include <shobjidl.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tintmill::ui {

namespace {

constexpr wchar_t windowClassName[] = L"TintmillWindow";
constexpr int firstButtonId = 100;
constexpr int iconResourceId = 1;
constexpr DWORD windowStyle = WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN; // no WS_SYSMENU
constexpr DWORD windowExStyle = WS_EX_CONTROLPARENT;
// Posted to the window once it is shown, to take the activation when the window system has
// caught up with the showing.
constexpr UINT activateMessage = WM_APP + 2;

std::size_t indexOf(Choice choice) {
    return static_cast<std::size_t>(choice);
}

SIZE textExtent(HDC dc, const std::wstring& text) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

// Puts the window's button on the task bar or takes it off. The window has no owner, which
// would keep it off too: a window manager under Wine does not give the keyboard focus to a
// window owned by a hidden one, nor to a tool window.
void setOnTaskBar(HWND window, bool on) {
    ITaskbarList* taskBar = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ITaskbarList, reinterpret_cast<void**>(&taskBar))))
        return;
    if (SUCCEEDED(taskBar->HrInit()))
        on ? taskBar->AddTab(window) : taskBar->DeleteTab(window);
    taskBar->Release();
}

} // namespace

struct Win32Platform::Native {
    explicit Native(Win32Platform& owner) : platform(owner) {}

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Handles an arrow key pressed on a choice; false for any other message.
    bool moveFocusByArrow(const MSG& message);

    Win32Platform& platform;
    HWND owner = nullptr; // hidden; owns the dialogs and message boxes
    HWND window = nullptr;
    std::array<HWND, 4> buttons{};
    HFONT font = nullptr;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    HWND lastFocus = nullptr; // the choice that had the focus when the window was hidden
};

Win32Platform::Win32Platform() : m_native(std::make_unique<Native>(*this)) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    m_native->bigIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(iconResourceId),
                                                        IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                                        ::GetSystemMetrics(SM_CYICON), 0));
    m_native->smallIcon = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(iconResourceId), IMAGE_ICON,
                     ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Native::procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = m_native->bigIcon;
    windowClass.hIconSm = m_native->smallIcon;
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = windowClassName;
    ::RegisterClassExW(&windowClass);

    m_native->owner = ::CreateWindowExW(0, L"STATIC", L"Tintmill", WS_POPUP, 0, 0, 0, 0, nullptr,
                                        nullptr, instance, nullptr);
    m_native->window = ::CreateWindowExW(windowExStyle, windowClassName, L"Palette Type",
                                         windowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100,
                                         nullptr, nullptr, instance, m_native.get());
    // For the task bar and assistive technology.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!m_native->owner || !m_native->window)
        throw std::runtime_error("The window could not be created");
    ::SendMessageW(m_native->window, WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(m_native->bigIcon));
    ::SendMessageW(m_native->window, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(m_native->smallIcon));

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    m_native->font = ::CreateFontIndirectW(&metrics.lfMessageFont);

    // One group of auto radio buttons, created in tab order.
    for (std::size_t i = 0; i < m_native->buttons.size(); ++i) {
        const DWORD style =
            WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
        m_native->buttons[i] = ::CreateWindowExW(
            0, L"BUTTON", toWide(choiceDefinitions[i].caption).c_str(), style, 0, 0, 10, 10,
            m_native->window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(firstButtonId + i)),
            instance, nullptr);
        ::SendMessageW(m_native->buttons[i], WM_SETFONT, reinterpret_cast<WPARAM>(m_native->font),
                       FALSE);
    }
    // Option1 keeps its caption, but is no second JASC choice: it stands for no choice made.
    setAccessibleName(m_native->buttons[indexOf(Choice::Option1)], L"No type chosen");
    layOut();
}

Win32Platform::~Win32Platform() {
    if (m_native->window)
        ::DestroyWindow(m_native->window);
    if (m_native->owner)
        ::DestroyWindow(m_native->owner);
    if (m_native->font)
        ::DeleteObject(m_native->font);
    if (m_native->bigIcon)
        ::DestroyIcon(m_native->bigIcon);
    if (m_native->smallIcon)
        ::DestroyIcon(m_native->smallIcon);
    ::CoUninitialize();
}

void Win32Platform::layOut() {
    const HDC dc = ::GetDC(m_native->window);
    const HGDIOBJ oldFont = ::SelectObject(dc, m_native->font);
    TEXTMETRICW text{};
    ::GetTextMetricsW(dc, &text);
    const SIZE alphabet = textExtent(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const FontUnits font{alphabet.cx / 52.0, static_cast<double>(text.tmHeight)};
    // A radio button needs its check mark, a gap of about a character, and its caption.
    const int checkWidth = ::GetSystemMetrics(SM_CXMENUCHECK);
    const int checkHeight = ::GetSystemMetrics(SM_CYMENUCHECK);
    std::array<PixelSize, 4> needed;
    for (std::size_t i = 0; i < needed.size(); ++i) {
        const SIZE caption = textExtent(dc, toWide(choiceDefinitions[i].caption));
        needed[i] = {checkWidth + static_cast<int>(alphabet.cx / 52) + caption.cx + 2,
                     std::max<int>(checkHeight, text.tmHeight) + 2};
    }
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(m_native->window, dc);

    const WindowLayout layout = layOutWindow(font, needed);
    for (std::size_t i = 0; i < m_native->buttons.size(); ++i) {
        const PixelRect& r = layout.choices[i];
        ::SetWindowPos(m_native->buttons[i], nullptr, r.left, r.top, r.width, r.height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT frame{0, 0, layout.clientWidth, layout.clientHeight};
    ::AdjustWindowRectEx(&frame, windowStyle, FALSE, windowExStyle);
    ::SetWindowPos(m_native->window, nullptr, 0, 0, frame.right - frame.left,
                   frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int Win32Platform::run(const std::function<void()>& load) {
    load();
    MSG message{};
    while (!m_exitStatus && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (m_native->moveFocusByArrow(message))
            continue;
        // Gives the window the keyboard handling of a dialog: Tab, and arrows in the group.
        if (!::IsDialogMessageW(m_native->window, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return m_exitStatus.value_or(static_cast<int>(message.wParam));
}

bool Win32Platform::Native::moveFocusByArrow(const MSG& message) {
    if (message.message != WM_KEYDOWN || std::ranges::find(buttons, message.hwnd) == buttons.end())
        return false;
    const bool back = message.wParam == VK_UP || message.wParam == VK_LEFT;
    if (!back && message.wParam != VK_DOWN && message.wParam != VK_RIGHT)
        return false;
    // A dialog would also pick the choice the arrow moves to; as in Qt, the arrows only move
    // the focus, and Space or a click picks.
    const HWND next = ::GetNextDlgGroupItem(window, message.hwnd, back);
    platform.m_focusingInCode = true;
    ::SetFocus(next);
    platform.m_focusingInCode = false;
    return true;
}

LRESULT CALLBACK Win32Platform::Native::procedure(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Native*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->window == window)
        return self->handle(message, wParam, lParam);
    return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Platform::Native::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) == BN_CLICKED && id >= firstButtonId &&
            id < firstButtonId + static_cast<int>(buttons.size())) {
            const auto index = static_cast<std::size_t>(id - firstButtonId);
            // BN_CLICKED comes only from the user (mouse or keyboard), never from BM_SETCHECK
            // in code; the check state confirms that the click left the choice selected.
            if (!platform.m_focusingInCode &&
                ::SendMessageW(buttons[index], BM_GETCHECK, 0, 0) == BST_CHECKED &&
                platform.m_handlers[index])
                platform.m_handlers[index]();
            return 0;
        }
        break;
    }
    case WM_TIMER:
        ::KillTimer(window, 1);
        if (::IsWindowVisible(window))
            platform.activate();
        return 0;
    case activateMessage:
        if (::IsWindowVisible(window))
            platform.activate();
        return 0;
    case WM_CLOSE:
        // There is no close button, but Alt+F4 still asks; it ends the program like a cancel.
        platform.unload();
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void Win32Platform::showWindow() {
    if (!m_shownBefore) {
        m_shownBefore = true;
        centreOnScreen(m_native->window);
    }
    ::ShowWindow(m_native->window, SW_SHOW);
    setOnTaskBar(m_native->window, false);
    activate();
    // After a common dialog the system may not hand the activation back at once, and a
    // window manager under Wine may not map the window before this returns; without the
    // activation, key presses would go nowhere until the window was clicked.
    ::SetTimer(m_native->window, 1, 150, nullptr);
}

void Win32Platform::activate() {
    ::SetForegroundWindow(m_native->window);
    ::SetActiveWindow(m_native->window);
    // The keyboard focus goes to a choice, as in Qt: the first one when first shown, then the
    // one last used, so that Space picks it. Where focusing a radio button also selects it,
    // that is undone without running a handler: only the user picks.
    const HWND focus =
        m_native->lastFocus ? m_native->lastFocus : m_native->buttons[indexOf(Choice::JASC)];
    m_focusingInCode = true;
    ::SetFocus(focus);
    m_focusingInCode = false;
    if (::SendMessageW(focus, BM_GETCHECK, 0, 0) == BST_CHECKED)
        selectChoice(Choice::Option1);
}

void Win32Platform::hideWindow() {
    const HWND focus = ::GetFocus();
    for (std::size_t i = 0; i < hiddenChoiceIndex; ++i) {
        if (m_native->buttons[i] == focus)
            m_native->lastFocus = focus;
    }
    ::ShowWindow(m_native->window, SW_HIDE);
    // The button goes back on the task bar, as Windows does for a hidden window, and off
    // again once the window is shown. Under Wine it would stay off, and a window manager
    // gives no keyboard focus to a window that appears without a button. Wine changes it
    // later, not at once: the file dialog shown meanwhile leaves it the time.
    setOnTaskBar(m_native->window, true);
}

void Win32Platform::setCaption(const std::string& caption) {
    const std::wstring text = toWide(caption);
    ::SetWindowTextW(m_native->window, text.c_str());

    // The caption says which question is asked; widen the window where it would be cut.
    // Windows draws no icon or buttons in this caption, but a window manager under Wine
    // may add them; leave room for those too.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const HFONT captionFont = ::CreateFontIndirectW(&metrics.lfCaptionFont);
    const HDC dc = ::GetDC(m_native->window);
    const HGDIOBJ oldFont = ::SelectObject(dc, captionFont);
    const int needed = textExtent(dc, text).cx + 7 * ::GetSystemMetrics(SM_CYCAPTION);
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(m_native->window, dc);
    ::DeleteObject(captionFont);

    RECT frame{};
    ::GetWindowRect(m_native->window, &frame);
    const int width = frame.right - frame.left;
    if (width < needed) {
        ::SetWindowPos(m_native->window, nullptr, frame.left - (needed - width) / 2, frame.top,
                       needed, frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
        // Option1 follows the right edge, so that only its corner stays inside.
        RECT hidden{};
        ::GetWindowRect(m_native->buttons[hiddenChoiceIndex], &hidden);
        ::MapWindowPoints(nullptr, m_native->window, reinterpret_cast<POINT*>(&hidden), 2);
        ::SetWindowPos(m_native->buttons[hiddenChoiceIndex], nullptr,
                       hidden.left + (needed - width), hidden.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32Platform::clearChoice(Choice choice) {
    ::SendMessageW(m_native->buttons[indexOf(choice)], BM_SETCHECK, BST_UNCHECKED, 0);
}

void Win32Platform::selectChoice(Choice choice) {
    // Setting a check sends no click, so no handler runs.
    ::CheckRadioButton(m_native->window, firstButtonId,
                       firstButtonId + static_cast<int>(hiddenChoiceIndex),
                       firstButtonId + static_cast<int>(indexOf(choice)));
}

void Win32Platform::onChoiceSelected(Choice choice, std::function<void()> handler) {
    m_handlers[indexOf(choice)] = std::move(handler);
}

std::optional<std::string> Win32Platform::showFileDialog(FileDialogKind kind,
                                                         const FileDialogSettings& settings,
                                                         const DialogPreview& preview) {
    return showCommonFileDialog(m_native->owner, kind, settings, preview);
}

Answer Win32Platform::ask(const std::string& text, const std::string& title) {
    const int answer = centredMessageBox(m_native->owner, toWide(text), toWide(title),
                                         MB_YESNO | MB_DEFBUTTON1 | MB_TASKMODAL);
    return answer == IDNO ? Answer::no : Answer::yes;
}

void Win32Platform::unload() {
    end(0);
}

void Win32Platform::reportFailure(const std::string& message) {
    ::ShowWindow(m_native->window, SW_HIDE);
    centredMessageBox(m_native->owner, toWide(message), L"Tintmill",
                      MB_OK | MB_ICONERROR | MB_TASKMODAL);
    end(1);
}

void Win32Platform::end(int status) {
    if (m_exitStatus)
        return;
    m_exitStatus = status;
    // The window is destroyed after the message loop, not inside the handler running now.
    ::ShowWindow(m_native->window, SW_HIDE);
    ::PostQuitMessage(status);
}

} // namespace tintmill::ui
