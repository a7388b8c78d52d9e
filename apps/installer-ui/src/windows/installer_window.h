#pragma once

// The installer's top-level window (Win32: user32, with dwmapi and shcore looked up at run time).

#include <windows.h>

#include <optional>

#include "common/result.h"

namespace harrow {

// Receives the window's messages before the default handling; nothing means "not handled".
class WindowMessageHandler {
public:
    virtual ~WindowMessageHandler() = default;
    virtual std::optional<LRESULT> on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
};

inline constexpr wchar_t installer_window_title[] = L"Harrow Launcher";

// Frameless, fixed 940 x 620 logical pixels of client area at the window's own scale, hidden, with
// dark system-drawn parts requested. The handler (may be null) must outlive the window. The error
// is the system's text.
Result<HWND> create_installer_window(WindowMessageHandler* handler);

// Moves the window so that it is centred on its monitor; a failure leaves it where it is. The move
// is posted, so it lands on a later turn of the message loop.
void centre_installer_window(HWND window);

// The window's scale in DPI (96 = 100 %); 96 where the system cannot tell.
UINT window_dpi(HWND window);

}  // namespace harrow
