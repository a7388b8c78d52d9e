// The installer window (Win32: user32; dwmapi and shcore resolved at run time from System32, so the
// program also starts on systems that lack the newer exports and never loads a planted copy).
#include "windows/installer_window.h"

#include <cmath>

#include "host/centre.h"
#include "windows/system_library.h"
#include "windows/webview2/hresult_text.h"

namespace harrow {
namespace {

constexpr wchar_t window_class_name[] = L"HarrowInstallerWindow";
constexpr DWORD window_style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD window_ex_style = WS_EX_APPWINDOW;
constexpr DWORD dwm_use_immersive_dark_mode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr int monitor_dpi_effective = 0;           // MDT_EFFECTIVE_DPI
constexpr COLORREF page_background = RGB(22, 24, 28);

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using DwmSetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (message == WM_DPICHANGED) {
        // Moved to a monitor of another scale: take the size the system proposes, which keeps the
        // client area at 940 x 620 logical pixels there.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    auto* handler = reinterpret_cast<WindowMessageHandler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (handler != nullptr) {
        if (auto result = handler->on_message(window, message, wparam, lparam)) {
            return *result;
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

Result<void> register_window_class() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The page's own background, so that nothing light shows before the web view draws.
    window_class.hbrBackground = CreateSolidBrush(page_background);
    window_class.lpszClassName = window_class_name;
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        const DWORD error = GetLastError();
        DeleteObject(window_class.hbrBackground);
        return fail(describe_win32_error(error));
    }
    return {};
}

int to_physical(int logical, UINT dpi) {
    return MulDiv(logical, static_cast<int>(dpi), 96);
}

}  // namespace

UINT window_dpi(HWND window) {
    static const auto get_dpi_for_window = system_function<GetDpiForWindowFunction>(L"user32.dll", "GetDpiForWindow");
    const UINT dpi = get_dpi_for_window != nullptr ? get_dpi_for_window(window) : 0;
    return dpi != 0 ? dpi : 96;
}

Result<HWND> create_installer_window(WindowMessageHandler* handler) {
    if (auto registered = register_window_class(); !registered) {
        return fail(registered.error());
    }
    HWND window = CreateWindowExW(window_ex_style, window_class_name, installer_window_title, window_style, 0, 0,
                                  window_width, window_height, nullptr, nullptr, GetModuleHandleW(nullptr), handler);
    if (window == nullptr) {
        return fail(describe_win32_error(GetLastError()));
    }
    // The window has no frame, so its outer size is its client size: scale that to the DPI of the
    // monitor it was created on.
    const UINT dpi = window_dpi(window);
    if (dpi != 96) {
        SetWindowPos(window, nullptr, 0, 0, to_physical(window_width, dpi), to_physical(window_height, dpi),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    static const auto set_attribute =
        system_function<DwmSetWindowAttributeFunction>(L"dwmapi.dll", "DwmSetWindowAttribute");
    if (set_attribute != nullptr) {
        const BOOL dark = TRUE;
        // Older systems do not know the attribute; the window then keeps the light theme.
        (void)set_attribute(window, dwm_use_immersive_dark_mode, &dark, sizeof dark);
    }
    return window;
}

void centre_installer_window(HWND window) {
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    double width = 0;
    double height = 0;
    POINT origin{0, 0};
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
        width = info.rcMonitor.right - info.rcMonitor.left;
        height = info.rcMonitor.bottom - info.rcMonitor.top;
        // Centred on the window's own monitor, also when that is not the primary one.
        origin = {info.rcMonitor.left, info.rcMonitor.top};
    }
    double monitor_scale = 1;
    static const auto get_dpi_for_monitor =
        system_function<GetDpiForMonitorFunction>(L"shcore.dll", "GetDpiForMonitor");
    UINT dpi_x = 0;
    UINT dpi_y = 0;
    if (monitor != nullptr && get_dpi_for_monitor != nullptr &&
        SUCCEEDED(get_dpi_for_monitor(monitor, monitor_dpi_effective, &dpi_x, &dpi_y)) && dpi_x != 0) {
        monitor_scale = dpi_x / 96.0;
    }
    const LogicalPoint offset = centre_offset(width, height, monitor_scale);
    const double window_scale = window_dpi(window) / 96.0;
    const int x = origin.x + static_cast<int>(std::lround(offset.x * window_scale));
    const int y = origin.y + static_cast<int>(std::lround(offset.y * window_scale));
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}

}  // namespace harrow
