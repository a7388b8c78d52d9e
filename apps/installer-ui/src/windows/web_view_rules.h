#pragma once

// The web view's decisions that need no runtime (Win32 types only): which navigations the main
// frame may make and how long each start-up step may take.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace harrow {

// The main frame shows the built-in page and nothing else. The page is loaded from memory, and the
// runtime alone decides which URI that navigation carries, so the filter learns it: the first
// navigation after arm() is the page's own, and from then on only that exact URI passes (a reload,
// or the host loading the page again). Anything before arm() and any other URI, another data: URI
// included, is refused.
class NavigationFilter {
public:
    void arm() { armed_ = true; }
    bool allow(std::wstring_view uri);

private:
    bool armed_ = false;
    std::optional<std::wstring> document_uri_;
};

// Each asynchronous start-up step (environment, controller, script registration) may take this long before the start
// fails.
inline constexpr DWORD default_step_timeout_ms = 60'000;
// Tests shorten the wait through this variable: decimal milliseconds, 1 to 4294967294.
inline constexpr wchar_t step_timeout_variable[] = L"HARROW_TEST_WEBVIEW2_STEP_TIMEOUT_MS";

// The variable's value (null when unset); anything but a plain positive decimal number in range
// gives the default.
DWORD step_timeout_ms(const wchar_t* value);

}  // namespace harrow
