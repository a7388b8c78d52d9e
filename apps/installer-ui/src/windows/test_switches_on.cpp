// The test variant's switches, read from the environment (Win32: kernel32).
#include "windows/test_switches.h"

#include "windows/webview2/web_view_rules.h"

namespace harrow {

DWORD web_view_step_timeout_ms() {
    // Every valid time-out is short; a longer value is not valid either.
    wchar_t timeout[16] = {};
    const DWORD length = GetEnvironmentVariableW(step_timeout_variable, timeout, 16);
    return step_timeout_ms(length > 0 && length < 16 ? timeout : nullptr);
}

}  // namespace harrow
