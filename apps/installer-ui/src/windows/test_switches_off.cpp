// The shipped program's switches: none (Win32 types only).
#include "windows/test_switches.h"

#include "windows/webview2/web_view_rules.h"

namespace harrow {

DWORD web_view_step_timeout_ms() {
    return default_step_timeout_ms;
}

}  // namespace harrow
