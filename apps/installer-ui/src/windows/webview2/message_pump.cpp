// The start-up message pump (Win32: user32).
#include "windows/webview2/message_pump.h"

namespace harrow {

Result<void> pump_messages_until(const std::function<bool()>& done, DWORD timeout_ms) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (!done()) {
        MSG message;
        // Checking again before each message leaves those behind the completing one queued for the
        // caller's loop.
        while (!done() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return fail("the message loop was asked to quit");
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done()) {
            break;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return fail("timed out");
        }
        // The difference is at least 1 and at most timeout_ms, so it fits a DWORD.
        // MWMO_INPUTAVAILABLE also wakes for input already seen but still queued, which would
        // otherwise wait for newer input or the deadline.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return {};
}

}  // namespace harrow
