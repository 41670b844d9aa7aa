// Prints what the preview panel of the file dialog titled <title> says, read from outside
// the program: for the scripts that drive the real dialogs under Wine. Exits with 1 while
// no such dialog, or no panel in it, is shown. With "warning", prints the panel's warning
// instead, when it is shown as one: its sign and its text visible, above the swatches;
// nothing otherwise.
// Usage: preview_caption.exe <title> [warning]
#include "ui/win32/preview_resource.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    int id;
    HWND found = nullptr;
};

BOOL CALLBACK findControl(HWND child, LPARAM search) {
    auto* wanted = reinterpret_cast<Search*>(search);
    if (::GetDlgCtrlID(child) != wanted->id)
        return TRUE;
    wanted->found = child;
    return FALSE;
}

// A control of the panel, among the dialog's controls and those of the panel within it.
HWND controlOf(HWND dialog, int id) {
    Search search{id};
    ::EnumChildWindows(dialog, &findControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring wide(const char* text) {
    std::wstring result(
        static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), static_cast<int>(result.size()));
    result.pop_back();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const bool warning = argc == 3 && std::string(argv[2]) == "warning";
    if (argc != 2 && !warning) {
        std::fputs("usage: preview_caption.exe <dialog title> [warning]\n", stderr);
        return 2;
    }
    const HWND dialog = ::FindWindowW(L"#32770", wide(argv[1]).c_str());
    const HWND caption =
        dialog ? controlOf(dialog, warning ? TINTMILL_PREVIEW_WARNING : TINTMILL_PREVIEW_CAPTION)
               : nullptr;
    if (!caption)
        return 1;
    if (warning) {
        const HWND sign = controlOf(dialog, TINTMILL_PREVIEW_WARNING_ICON);
        const HWND swatches = controlOf(dialog, TINTMILL_PREVIEW_SWATCHES);
        RECT signPlace{};
        RECT textPlace{};
        RECT swatchesPlace{};
        ::GetWindowRect(sign, &signPlace);
        ::GetWindowRect(caption, &textPlace);
        ::GetWindowRect(swatches, &swatchesPlace);
        // Shown as a warning: its sign and its text visible, both above the swatches.
        const bool shown = ::IsWindowVisible(sign) && ::IsWindowVisible(caption) &&
                           signPlace.bottom <= swatchesPlace.top &&
                           textPlace.bottom <= swatchesPlace.top &&
                           signPlace.right - signPlace.left >= 16;
        if (!shown) {
            std::fputc('\n', stdout);
            return 0;
        }
    }
    // Sent: GetWindowText gives nothing for a control of another process.
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(caption, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return 1;
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(caption, WM_GETTEXT, text.size(),
                               reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                               &copied))
        return 1;
    text.resize(copied);
    std::string utf8(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                                                    static_cast<int>(text.size()),
                                                                    nullptr, 0, nullptr, nullptr)),
                     '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                          static_cast<int>(utf8.size()), nullptr, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
