// Drives the native wizard of the setup or the uninstaller the way a user would, through window
// messages, one step per argument:
//   wait:TEXT        wait (up to 60 s) until the wizard shows a control whose text holds TEXT
//   expect:TEXT      the wizard shows TEXT now
//   absent:TEXT      the wizard does not show TEXT now
//   edit:N:TEXT      put TEXT into the N-th edit box of the page (0 first)
//   check:N:0|1      set the N-th check box of the page
//   checked:N:0|1    the N-th check box is in that state
//   click:ID         press the wizard's button ID (1 Next, 2 Cancel, 3 Back), as a click does
//   shot:NAME        ask the test script for a screenshot: writes C:\harrow\shot-NAME.request and
//                    waits until the script has removed it
//   enabled:ID       wait (up to 60 s) until the wizard's button ID can be pressed (a run ended)
//   close            close the wizard's window as its title bar's close button does
//   gone             wait (up to 60 s) until the wizard has closed
//   sleep:MS         wait MS milliseconds (a page whose texts this program cannot name)
//   dump             print every text of the wizard
//   title:TEXT       the wizard's window title holds TEXT
//   fits             the wizard lies within the work area of its monitor, its buttons and its page
//                    within it, and every control of the page within the page (the frame's own
//                    lines are drawn longer than the window by design, and clipped)
//   box:TEXT         wait (up to 60 s) for a message box whose title or text holds TEXT
//   boxok            press that message box's OK (its first button)
//   boxcancel        press that message box's Cancel
//   boxbutton:ID:TEXT  that message box's button ID says TEXT, whole, and lies within the box
// The wizard is the top-level dialog with a Next button (1) and a page header (1037); a message box
// of the same title has neither header. Buttons are pressed with PostMessage: SendMessage would
// wait inside the page's own message loop. Exit code 0 when every step passed, 1 at the first
// that did not (with the wizard's texts printed).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Control {
    HWND window;
    std::wstring className;
    std::wstring text;
    LONG style;
};

std::wstring window_text(HWND window) {
    wchar_t buffer[4096];
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000,
                             &length)) {
        return {};
    }
    return std::wstring(buffer, length);
}

BOOL CALLBACK find_wizard(HWND window, LPARAM result) {
    wchar_t name[64];
    GetClassNameW(window, name, 64);
    if (IsWindowVisible(window) && std::wcscmp(name, L"#32770") == 0 && GetDlgItem(window, 1) &&
        GetDlgItem(window, 1037)) {
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
    }
    return TRUE;
}

HWND wizard() {
    HWND found = nullptr;
    EnumWindows(find_wizard, reinterpret_cast<LPARAM>(&found));
    return found;
}

struct BoxSearch {
    const std::wstring* text;
    HWND found;
};

BOOL CALLBACK find_box(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<BoxSearch*>(parameter);
    wchar_t name[64];
    GetClassNameW(window, name, 64);
    if (!IsWindowVisible(window) || std::wcscmp(name, L"#32770") != 0 || GetDlgItem(window, 1037)) return TRUE;
    HWND message = GetDlgItem(window, 0xFFFF);  // a message box's text
    if (!message) return TRUE;
    if (window_text(window).find(*search->text) != std::wstring::npos ||
        window_text(message).find(*search->text) != std::wstring::npos) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND message_box = nullptr;

BOOL CALLBACK collect(HWND window, LPARAM result) {
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t name[64];
    GetClassNameW(window, name, 64);
    reinterpret_cast<std::vector<Control>*>(result)->push_back(
        {window, name, window_text(window), GetWindowLongW(window, GWL_STYLE)});
    return TRUE;
}

// Every visible control of the wizard, the page's included, in window order.
std::vector<Control> controls(HWND wizardWindow) {
    std::vector<Control> all;
    EnumChildWindows(wizardWindow, collect, reinterpret_cast<LPARAM>(&all));
    return all;
}

bool shows(HWND wizardWindow, const std::wstring& text) {
    for (const auto& control : controls(wizardWindow)) {
        if (control.text.find(text) != std::wstring::npos) return true;
    }
    return false;
}

bool is_check_box(const Control& control) {
    LONG type = control.style & BS_TYPEMASK;
    return control.className == L"Button" && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX);
}

// The N-th control of the page (not of the wizard's frame) that matches.
template <typename Match>
HWND nth(HWND wizardWindow, int index, Match match) {
    for (const auto& control : controls(wizardWindow)) {
        if (GetParent(control.window) == wizardWindow) continue;
        if (match(control) && index-- == 0) return control.window;
    }
    return nullptr;
}

BOOL CALLBACK print_top_level(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t name[64];
    GetClassNameW(window, name, 64);
    HWND message = GetDlgItem(window, 0xFFFF);
    std::fwprintf(stderr, L"  window %ls \"%ls\"%ls%ls\n", name, window_text(window).c_str(), message ? L": " : L"",
                  message ? window_text(message).c_str() : L"");
    return TRUE;
}

void dump(HWND wizardWindow) {
    if (!wizardWindow) {
        // What is there instead: a message box, say.
        std::fwprintf(stderr, L"  (no wizard window)\n");
        EnumWindows(print_top_level, 0);
        return;
    }
    for (const auto& control : controls(wizardWindow)) {
        std::fwprintf(stderr, L"  %ls: %ls\n", control.className.c_str(), control.text.c_str());
    }
}

template <typename Condition>
bool wait_for(Condition condition, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (condition()) return true;
        Sleep(100);
    }
    return false;
}

bool inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool fits(HWND wizardWindow) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT window{};
    if (!GetMonitorInfoW(MonitorFromWindow(wizardWindow, MONITOR_DEFAULTTONEAREST), &monitor) ||
        !GetWindowRect(wizardWindow, &window)) {
        return false;
    }
    bool all = true;
    if (!inside(window, monitor.rcWork)) {
        std::fwprintf(stderr, L"  the wizard (%ld,%ld)-(%ld,%ld) is not within the work area (%ld,%ld)-(%ld,%ld)\n",
                      window.left, window.top, window.right, window.bottom, monitor.rcWork.left, monitor.rcWork.top,
                      monitor.rcWork.right, monitor.rcWork.bottom);
        all = false;
    }
    for (const auto& control : controls(wizardWindow)) {
        HWND parent = GetParent(control.window);
        int id = GetDlgCtrlID(control.window);
        bool framePart = parent == wizardWindow && control.className != L"#32770";
        if (framePart && id != IDOK && id != IDCANCEL && id != 3) continue;
        RECT place{}, outer{};
        GetWindowRect(control.window, &place);
        GetWindowRect(parent, &outer);
        if (place.right > place.left && place.bottom > place.top && !inside(place, outer)) {
            std::fwprintf(stderr, L"  %ls \"%ls\" (%ld,%ld)-(%ld,%ld) is outside (%ld,%ld)-(%ld,%ld)\n",
                          control.className.c_str(), control.text.c_str(), place.left, place.top, place.right,
                          place.bottom, outer.left, outer.top, outer.right, outer.bottom);
            all = false;
        }
    }
    return all;
}

bool step(const std::wstring& command) {
    size_t colon = command.find(L':');
    std::wstring verb = command.substr(0, colon);
    std::wstring argument = colon == std::wstring::npos ? L"" : command.substr(colon + 1);
    if (verb == L"sleep") {
        Sleep(std::wcstol(argument.c_str(), nullptr, 10));
        return true;
    }
    if (verb == L"gone") return wait_for([] { return wizard() == nullptr; }, 60);
    if (verb == L"box") {
        BoxSearch search{&argument, nullptr};
        return wait_for(
            [&] {
                EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
                return (message_box = search.found) != nullptr;
            },
            60);
    }
    if (verb == L"boxok") return message_box && PostMessageW(message_box, WM_COMMAND, IDOK, 0) != FALSE;
    if (verb == L"boxcancel") return message_box && PostMessageW(message_box, WM_COMMAND, IDCANCEL, 0) != FALSE;
    if (verb == L"boxbutton") {
        const std::size_t colon = argument.find(L':');
        if (!message_box || colon == std::wstring::npos) return false;
        HWND button = GetDlgItem(message_box, std::stoi(argument.substr(0, colon)));
        RECT box{}, place{};
        if (!button || !GetWindowRect(message_box, &box) || !GetWindowRect(button, &place)) return false;
        const bool inside = place.left >= box.left && place.right <= box.right;
        if (!inside || window_text(button) != argument.substr(colon + 1)) {
            std::wprintf(L"the button says '%ls'%ls\n", window_text(button).c_str(),
                         inside ? L"" : L" outside the box");
            return false;
        }
        return true;
    }
    if (verb == L"wait") {
        return wait_for(
            [&] {
                HWND window = wizard();
                return window && shows(window, argument);
            },
            60);
    }
    // A screenshot needs no wizard: a message box may be all there is.
    if (verb == L"shot") {
        std::wstring request = L"C:\\harrow\\shot-" + argument + L".request";
        HANDLE file = CreateFileW(request.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        CloseHandle(file);
        return wait_for([&] { return GetFileAttributesW(request.c_str()) == INVALID_FILE_ATTRIBUTES; }, 30);
    }
    HWND window = nullptr;
    if (!wait_for([&] { return (window = wizard()) != nullptr; }, 60)) return false;
    if (verb == L"expect") return shows(window, argument);
    if (verb == L"absent") return !shows(window, argument);
    if (verb == L"title") return window_text(window).find(argument) != std::wstring::npos;
    if (verb == L"fits") return fits(window);
    if (verb == L"dump") {
        dump(window);
        return true;
    }
    if (verb == L"enabled") {
        HWND button = GetDlgItem(window, std::wcstol(argument.c_str(), nullptr, 10));
        return button && wait_for([&] { return IsWindowEnabled(button) != FALSE; }, 60);
    }
    if (verb == L"close") return PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
    if (verb == L"click") {
        HWND button = GetDlgItem(window, std::wcstol(argument.c_str(), nullptr, 10));
        if (!button || !wait_for([&] { return IsWindowEnabled(button) != FALSE; }, 60)) return false;
        return PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
    }
    size_t second = argument.find(L':');
    int index = std::wcstol(argument.c_str(), nullptr, 10);
    std::wstring value = second == std::wstring::npos ? L"" : argument.substr(second + 1);
    if (verb == L"edit") {
        HWND edit = nth(window, index, [](const Control& control) { return control.className == L"Edit"; });
        DWORD_PTR result = 0;
        return edit && SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()),
                                           SMTO_ABORTIFHUNG, 5000, &result);
    }
    if (verb == L"check" || verb == L"checked") {
        HWND box = nth(window, index, is_check_box);
        if (!box) return false;
        WPARAM state = value == L"1" ? BST_CHECKED : BST_UNCHECKED;
        DWORD_PTR result = 0;
        if (verb == L"checked") {
            SendMessageTimeoutW(box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
            return result == state;
        }
        return SendMessageTimeoutW(box, BM_SETCHECK, state, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
    }
    std::fwprintf(stderr, L"unknown step %ls\n", command.c_str());
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!step(argv[i])) {
            std::fwprintf(stderr, L"step failed: %ls; the wizard shows:\n", argv[i]);
            dump(wizard());
            return 1;
        }
        // A page changes a moment after its button was pressed.
        if (std::wcsncmp(argv[i], L"click:", 6) == 0) Sleep(300);
    }
    return 0;
}
