#include "windows_choice_box.h"

#include <windows.h>

#include <algorithm>

namespace harrow::plugin {
namespace {

// A message box cannot be given button texts. A hook on this thread renames them when the box is
// first activated; it finds the texts through a property of the box's owner, a hidden window made
// for this one question, so no state outlives the call.
constexpr wchar_t kChoiceProperty[] = L"harrow.choice";

int text_width(HWND button, const std::wstring& text) {
    HDC dc = GetDC(button);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(button, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(button, dc);
    return size.cx;
}

RECT client_rect_of(HWND child, HWND parent) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// A label longer than the box's standard button widens both buttons alike, leftwards from the
// right edge of the box's last button, keeping the gap between them.
void relabel(HWND box, const ChoiceBox& choice) {
    HWND accept = GetDlgItem(box, IDOK);
    HWND cancel = GetDlgItem(box, IDCANCEL);
    if (!accept || !cancel) return;
    SetWindowTextW(accept, choice.accept.c_str());
    SetWindowTextW(cancel, choice.cancel.c_str());
    RECT first = client_rect_of(accept, box);
    RECT second = client_rect_of(cancel, box);
    const int height = second.bottom - second.top;
    const int needed = std::max(text_width(accept, choice.accept), text_width(cancel, choice.cancel)) + height;
    const int width = second.right - second.left;
    if (needed <= width) return;
    const int gap = second.left - first.right;
    MoveWindow(cancel, second.right - needed, second.top, needed, height, TRUE);
    MoveWindow(accept, second.right - needed - gap - needed, first.top, needed, height, TRUE);
}

LRESULT CALLBACK on_box_event(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wparam);
        if (HWND owner = GetWindow(box, GW_OWNER)) {
            if (auto* choice = static_cast<const ChoiceBox*>(RemovePropW(owner, kChoiceProperty)))
                relabel(box, *choice);
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

bool ask_choice(const ChoiceBox& box) {
    // The hidden owner sits in the middle of the work area, where the box then appears.
    RECT area{0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    HWND owner =
        CreateWindowExW(0, L"STATIC", box.title.c_str(), WS_POPUP, (area.left + area.right) / 2,
                        (area.top + area.bottom) / 2, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (owner) SetPropW(owner, kChoiceProperty, const_cast<ChoiceBox*>(&box));
    HHOOK hook = owner ? SetWindowsHookExW(WH_CBT, on_box_event, nullptr, GetCurrentThreadId()) : nullptr;
    const int answer = MessageBoxW(owner, box.text.c_str(), box.title.c_str(),
                                   MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2 | MB_SETFOREGROUND);
    if (hook) UnhookWindowsHookEx(hook);
    if (owner) {
        RemovePropW(owner, kChoiceProperty);
        DestroyWindow(owner);
    }
    return answer == IDOK;
}

}  // namespace harrow::plugin
