#pragma once

// The web view's decisions that need no runtime (Win32 types only): which navigations the main
// frame may make, how long each start-up step may take, and what a failed process of the runtime
// leads to.

#include <windows.h>

#include <cstdint>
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

// Each asynchronous start-up step (environment, controller, script registration, the page's first
// load) may take this long before the start fails.
inline constexpr DWORD default_step_timeout_ms = 60'000;
// The program's test variant (never the shipped program) shortens the wait through this variable:
// decimal milliseconds, 1 to 4294967294.
inline constexpr wchar_t step_timeout_variable[] = L"HARROW_TEST_WEBVIEW2_STEP_TIMEOUT_MS";

// The variable's value (null when unset); anything but a plain positive decimal number in range
// gives the default.
DWORD step_timeout_ms(const wchar_t* value);

// A crashed or hung page is loaded again this many times in the life of the process; after that,
// or when the browser process itself has gone, the installer closes as soon as no run is going on.
inline constexpr int max_page_reloads = 3;

enum class ProcessFailureAction { Ignore, ReloadPage, Close };

// `kind` is the runtime's process-failed kind; `reloads` how often the page has been loaded again
// already.
ProcessFailureAction process_failure_action(std::int32_t kind, int reloads);

// The end of "loading the installer page failed: {}" when the first load did not succeed.
std::string web_error_status_text(std::int32_t status);
// The same when a process of the runtime ended while the page was loading; nothing for kinds that
// do not stop the load.
std::optional<std::string> load_breaking_failure_text(std::int32_t kind);

}  // namespace harrow
