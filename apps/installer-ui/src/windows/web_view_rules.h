#pragma once

// The web view's decisions that need no runtime (Win32 types only): how long each start-up step
// may take.

#include <windows.h>

namespace harrow {

// Each asynchronous start-up step (environment, controller, script registration) may take this long before the start
// fails.
inline constexpr DWORD default_step_timeout_ms = 60'000;
// Tests shorten the wait through this variable: decimal milliseconds, 1 to 4294967294.
inline constexpr wchar_t step_timeout_variable[] = L"HARROW_TEST_WEBVIEW2_STEP_TIMEOUT_MS";

// The variable's value (null when unset); anything but a plain positive decimal number in range
// gives the default.
DWORD step_timeout_ms(const wchar_t* value);

}  // namespace harrow
