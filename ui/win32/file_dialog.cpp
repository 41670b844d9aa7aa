#include "ui/win32/file_dialog.h"

#include "tintmill/text_paths.h"

#include "ui/palette_preview.h"
#include "ui/win32/preview_resource.h"
#include "ui/win32/swatches.h"
#include "ui/win32/win32_platform.h"
#include "ui/win32/window_helpers.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tintmill::ui {

namespace {

// Sent to the preview panel when the reading thread has a result for it.
constexpr UINT previewReadyMessage = WM_APP + 1;
// Posted to the preview panel as its file dialog opens, to fit the dialog to the screen once
// the dialog has laid itself out.
constexpr UINT fitDialogMessage = WM_APP + 3;
// Posted to the preview panel when the text in the dialog's "File name" box may have changed.
constexpr UINT fileNameChangedMessage = WM_APP + 4;

// A file dialog with the preview panel beside it may be wider than the screen at a large
// scale. It is let grow as it lays itself out, so that its controls are placed for its
// whole size, and then fitted (fitToScreen); from then on it may shrink to the work area,
// below the size it opened with, which it would otherwise refuse.
constexpr wchar_t previousProcedureProperty[] = L"TintmillPreviousProcedure";
constexpr wchar_t fittedProperty[] = L"TintmillFitted";
constexpr wchar_t previewPageProperty[] = L"TintmillPreviewPage";

// Whether a notice from the dialog's own controls may come with a new text in "File name":
// the edit control of older dialogs, or the combo box that newer ones have in its place,
// typed into, completed, or given an entry from its list (whose text the box shows only
// after the notice; hence the posting).
bool fileNameMayHaveChanged(WPARAM wParam) {
    const int control = LOWORD(wParam);
    const int notice = HIWORD(wParam);
    return (control == edt1 && notice == EN_CHANGE) ||
           (control == cmb13 && (notice == CBN_EDITCHANGE || notice == CBN_SELCHANGE));
}

LRESULT CALLBACK fileDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto previous = reinterpret_cast<WNDPROC>(::GetPropW(dialog, previousProcedureProperty));
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        ::RemovePropW(dialog, previousProcedureProperty);
        ::RemovePropW(dialog, fittedProperty);
        ::RemovePropW(dialog, previewPageProperty);
    }
    if (message == WM_COMMAND && fileNameMayHaveChanged(wParam))
        ::PostMessageW(static_cast<HWND>(::GetPropW(dialog, previewPageProperty)),
                       fileNameChangedMessage, 0, 0);
    const LRESULT result = ::CallWindowProcW(previous, dialog, message, wParam, lParam);
    if (message == WM_GETMINMAXINFO) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        const RECT work = workAreaOf(dialog);
        limits->ptMinTrackSize.x = std::min(limits->ptMinTrackSize.x, work.right - work.left);
        limits->ptMinTrackSize.y = std::min(limits->ptMinTrackSize.y, work.bottom - work.top);
        if (!::GetPropW(dialog, fittedProperty))
            limits->ptMaxTrackSize = {SHRT_MAX, SHRT_MAX};
    }
    return result;
}

// Moves the panel down to the top of the dialog's file list, so that it lies beside the list
// and clear of the tool bar above it, however the dialog's own parts are scaled.
void alignWithFileList(HWND page) {
    const HWND dialog = ::GetParent(page);
    RECT list{};
    ::GetWindowRect(::GetDlgItem(dialog, lst1), &list);
    RECT top{};
    ::GetWindowRect(::GetDlgItem(page, TINTMILL_PREVIEW_WARNING_ICON), &top);
    const int down = list.top - top.top;
    if (down <= 0)
        return;
    for (const int id : {TINTMILL_PREVIEW_WARNING_ICON, TINTMILL_PREVIEW_WARNING,
                         TINTMILL_PREVIEW_SWATCHES, TINTMILL_PREVIEW_CAPTION}) {
        const HWND control = ::GetDlgItem(page, id);
        RECT place{};
        ::GetWindowRect(control, &place);
        ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&place), 2);
        ::SetWindowPos(control, nullptr, place.left, place.top + down, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// A control's place within the panel.
RECT placeOf(HWND page, int id) {
    RECT place{};
    ::GetWindowRect(::GetDlgItem(page, id), &place);
    ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

void moveTo(HWND page, int id, int top) {
    const RECT place = placeOf(page, id);
    ::SetWindowPos(::GetDlgItem(page, id), nullptr, place.left, top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The pixels `text` needs in `control`, as many lines as its width takes.
int textHeight(HWND control, const std::wstring& text) {
    RECT area{};
    ::GetClientRect(control, &area);
    const HDC dc = ::GetDC(control);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = ::SelectObject(dc, font);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
                DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return area.bottom - area.top;
}

// `text` with any name too wide for `control` shortened in its middle.
std::wstring elidedFor(HWND control, const std::string& text) {
    RECT area{};
    ::GetClientRect(control, &area);
    const HDC dc = ::GetDC(control);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = ::SelectObject(dc, font);
    const std::string shown =
        elideLongWords(text, area.right - area.left, [dc](const std::string& word) {
            const std::wstring wide = toWide(word);
            SIZE size{};
            ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
            return static_cast<int>(size.cx);
        });
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return toWide(shown);
}

// The system's warning sign, drawn crisp at the control's size, whatever the scale.
void drawWarningIcon(const DRAWITEMSTRUCT& item) {
    const RECT& area = item.rcItem;
    ::FillRect(item.hDC, &area, ::GetSysColorBrush(COLOR_BTNFACE));
    const int side = std::min(area.right - area.left, area.bottom - area.top);
    // Not shared: the system picks the image of the icon nearest this size.
    const auto icon =
        static_cast<HICON>(::LoadImageW(nullptr, IDI_WARNING, IMAGE_ICON, side, side, 0));
    if (!icon)
        return;
    ::DrawIconEx(item.hDC, area.left, area.top, icon, side, side, 0, nullptr, DI_NORMAL);
    ::DestroyIcon(icon);
}

// Shrinks `dialog` to the work area where it is larger, and centres it there. The dialog
// gives up the room by narrowing its file list and moving its controls, the panel's among
// them, as when the user drags its size.
void fitToScreen(HWND dialog) {
    ::SetPropW(dialog, fittedProperty, reinterpret_cast<HANDLE>(1));
    RECT frame{};
    ::GetWindowRect(dialog, &frame);
    const RECT work = workAreaOf(dialog);
    const int width = std::min(frame.right - frame.left, work.right - work.left);
    const int height = std::min(frame.bottom - frame.top, work.bottom - work.top);
    if (width != frame.right - frame.left || height != frame.bottom - frame.top)
        ::SetWindowPos(dialog, nullptr, 0, 0, width, height,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    centreOnScreen(dialog);
}

// The preview panel of one file dialog: the child dialog from the program's resources,
// driven by the dialog's notifications through a hook.
struct PreviewPage {
    explicit PreviewPage(DialogPreview shown) : preview(std::move(shown)) {}

    DialogPreview preview;
    HWND page = nullptr;
    HWND tip = nullptr; // the whole caption, where the panel shortens a name in it
    PreviewWorker worker{[this] { ::PostMessageW(page, previewReadyMessage, 0, 0); }};
    PreviewContent content;

    void request(const std::string& selected) {
        worker.request([preview = preview, selected] { return previewFor(preview, selected); });
    }

    // The file that Open or Save would take: the name in "File name" (put there by a
    // selection in the list, or typed, or completed), within the folder the dialog shows.
    void requestChosenFile() {
        const HWND dialog = ::GetParent(page);
        request(typedFile(dialogText(dialog, CDM_GETFOLDERPATH), dialogText(dialog, CDM_GETSPEC)));
    }

    static std::string dialogText(HWND dialog, UINT message) {
        std::vector<wchar_t> text(32768, L'\0');
        const LRESULT length = ::SendMessageW(dialog, message, static_cast<WPARAM>(text.size()),
                                              reinterpret_cast<LPARAM>(text.data()));
        return length > 0 ? toUtf8(text.data()) : std::string();
    }

    void show(PreviewContent next) {
        content = std::move(next);
        const HWND captionControl = ::GetDlgItem(page, TINTMILL_PREVIEW_CAPTION);
        const std::wstring caption = toWide(content.caption);
        const std::wstring shown = elidedFor(captionControl, content.caption);
        ::SetWindowTextW(captionControl, shown.c_str());
        setTip(captionControl, shown == caption ? std::wstring() : caption);
        const std::wstring warning = toWide(content.warning);
        ::SetDlgItemTextW(page, TINTMILL_PREVIEW_WARNING, warning.c_str());
        setAccessibleDescription(::GetDlgItem(page, TINTMILL_PREVIEW_SWATCHES),
                                 warning.empty() ? caption : warning + L"\n" + caption);
        layOut();
        ::InvalidateRect(::GetDlgItem(page, TINTMILL_PREVIEW_SWATCHES), nullptr, TRUE);
        ::InvalidateRect(::GetDlgItem(page, TINTMILL_PREVIEW_WARNING_ICON), nullptr, TRUE);
    }

    // The warning first, when there is one, then the swatches and the caption below it.
    void layOut() {
        const HWND icon = ::GetDlgItem(page, TINTMILL_PREVIEW_WARNING_ICON);
        const HWND text = ::GetDlgItem(page, TINTMILL_PREVIEW_WARNING);
        const RECT iconPlace = placeOf(page, TINTMILL_PREVIEW_WARNING_ICON);
        const RECT textPlace = placeOf(page, TINTMILL_PREVIEW_WARNING);
        const int gap = (iconPlace.bottom - iconPlace.top) / 3;
        int top = iconPlace.top;
        const bool warned = !content.warning.empty();
        if (warned) {
            const int height = textHeight(text, toWide(content.warning));
            ::SetWindowPos(text, nullptr, 0, 0, textPlace.right - textPlace.left, height,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            top += std::max<int>(height, iconPlace.bottom - iconPlace.top) + gap;
        }
        ::ShowWindow(icon, warned ? SW_SHOWNA : SW_HIDE);
        ::ShowWindow(text, warned ? SW_SHOWNA : SW_HIDE);
        moveTo(page, TINTMILL_PREVIEW_SWATCHES, top);
        const RECT swatches = placeOf(page, TINTMILL_PREVIEW_SWATCHES);
        moveTo(page, TINTMILL_PREVIEW_CAPTION, swatches.bottom + gap);
    }

    void setTip(HWND control, const std::wstring& text) {
        if (!tip) {
            INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
            ::InitCommonControlsEx(&classes);
            tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                    WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, page, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
            if (!tip)
                return;
            // Wide enough for a long name on lines of its own.
            ::SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 600);
        }
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = page;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        ::SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        if (text.empty())
            return;
        std::wstring shown = text;
        tool.lpszText = shown.data();
        ::SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }

    static UINT_PTR CALLBACK hook(HWND page, UINT message, WPARAM, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            auto* self = reinterpret_cast<PreviewPage*>(
                reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData);
            self->page = page;
            ::SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
            self->layOut(); // no warning yet
            const HWND dialog = ::GetParent(page);
            ::SetPropW(dialog, previewPageProperty, page);
            ::SetPropW(
                dialog, previousProcedureProperty,
                reinterpret_cast<HANDLE>(::SetWindowLongPtrW(
                    dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&fileDialogProcedure))));
            return FALSE; // the focus stays where the dialog puts it: in the file name
        }
        auto* self = reinterpret_cast<PreviewPage*>(::GetWindowLongPtrW(page, DWLP_USER));
        if (!self)
            return 0;
        switch (message) {
        case WM_NOTIFY: {
            const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
            if (notice->hdr.code == CDN_INITDONE) {
                centreOnScreen(::GetParent(page));
                ::PostMessageW(page, fitDialogMessage, 0, 0);
                if (self->preview.sourceType)
                    self->request({});
                else
                    self->requestChosenFile();
            } else if ((notice->hdr.code == CDN_SELCHANGE ||
                        notice->hdr.code == CDN_FOLDERCHANGE) &&
                       !self->preview.sourceType) {
                self->requestChosenFile();
            }
            return 0;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlID == TINTMILL_PREVIEW_WARNING_ICON) {
                drawWarningIcon(*item);
                return TRUE;
            }
            if (item->CtlID != TINTMILL_PREVIEW_SWATCHES)
                return 0;
            drawSwatches(*item, self->content.colours);
            return TRUE;
        }
        case fitDialogMessage:
            alignWithFileList(page);
            self->layOut();
            fitToScreen(::GetParent(page));
            return TRUE;
        case fileNameChangedMessage:
            if (!self->preview.sourceType)
                self->requestChosenFile();
            return TRUE;
        case previewReadyMessage:
            if (auto content = self->worker.take())
                self->show(std::move(*content));
            return TRUE;
        default:
            return 0;
        }
    }
};

} // namespace

std::wstring win32Filter(const std::string& filter) {
    if (filter.empty())
        return {};
    std::wstring result = toWide(filter);
    std::replace(result.begin(), result.end(), L'|', L'\0');
    result.push_back(L'\0'); // the list ends with an empty string
    return result;
}

std::optional<std::string> showCommonFileDialog(HWND owner, FileDialogKind kind,
                                                const FileDialogSettings& settings,
                                                const DialogPreview& preview) {
    const std::wstring filter = win32Filter(settings.filter);
    const std::wstring title = toWide(settings.title);
    // Room for long paths; the dialog reports a name that does not fit as an error.
    std::vector<wchar_t> fileName(32768, L'\0');
    const std::wstring initial = toWide(settings.fileName);
    std::copy_n(initial.begin(), std::min(initial.size(), fileName.size() - 1), fileName.begin());

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(std::max(settings.filterIndex, 0));
    dialog.lpstrFile = fileName.data();
    dialog.nMaxFile = static_cast<DWORD>(fileName.size());
    dialog.lpstrTitle = title.c_str();
    // The flow's flags keep their effect; the hook and the template add the preview panel,
    // and sizing, which a dialog with a hook has only when asked, lets it fit the screen.
    PreviewPage page{preview};
    dialog.Flags =
        settings.flags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLESIZING;
    dialog.hInstance = ::GetModuleHandleW(nullptr);
    dialog.lpTemplateName = MAKEINTRESOURCEW(TINTMILL_PREVIEW_TEMPLATE);
    dialog.lpfnHook = &PreviewPage::hook;
    dialog.lCustData = reinterpret_cast<LPARAM>(&page);

    const BOOL chosen =
        kind == FileDialogKind::open ? ::GetOpenFileNameW(&dialog) : ::GetSaveFileNameW(&dialog);
    if (!chosen) {
        if (const DWORD error = ::CommDlgExtendedError()) {
            char text[80];
            std::snprintf(text, sizeof text, "The file dialog could not be shown (error 0x%04lx)",
                          static_cast<unsigned long>(error));
            throw std::runtime_error(text);
        }
        return std::nullopt;
    }
    return toUtf8(fileName.data());
}

} // namespace tintmill::ui
