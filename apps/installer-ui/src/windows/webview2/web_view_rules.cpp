// The web view's runtime-free rules (no libraries beyond the C++ standard library).
#include "windows/webview2/web_view_rules.h"

#include <cstdint>

#include "windows/webview2/webview2_abi.h"

namespace harrow {

bool NavigationFilter::allow(std::wstring_view uri) {
    if (!armed_) {
        return false;
    }
    if (!document_uri_) {
        document_uri_ = std::wstring(uri);
        return true;
    }
    return uri == *document_uri_;
}

DWORD step_timeout_ms(const wchar_t* value) {
    if (value == nullptr || *value == L'\0') {
        return default_step_timeout_ms;
    }
    std::uint64_t number = 0;
    for (const wchar_t* c = value; *c != L'\0'; ++c) {
        if (*c < L'0' || *c > L'9') {
            return default_step_timeout_ms;
        }
        number = number * 10 + static_cast<std::uint64_t>(*c - L'0');
        // INFINITE (0xFFFFFFFF) is no time-out at all; a test never wants that.
        if (number >= INFINITE) {
            return default_step_timeout_ms;
        }
    }
    return number == 0 ? default_step_timeout_ms : static_cast<DWORD>(number);
}

ProcessFailureAction process_failure_action(std::int32_t kind, int reloads) {
    switch (kind) {
        // The controller and the web view are unusable from here on; a new environment would
        // be a new start with an empty page, so the installer ends instead.
        case webview2::ProcessFailedBrowserExited: return ProcessFailureAction::Close;
        // The same web view can show the page again.
        case webview2::ProcessFailedRenderExited:
        case webview2::ProcessFailedRenderUnresponsive:
            return reloads < max_page_reloads ? ProcessFailureAction::ReloadPage : ProcessFailureAction::Close;
        // The page has no frames of its own; utility, GPU, sandbox and plug-in processes are
        // restarted by the runtime and the page goes on working.
        default: return ProcessFailureAction::Ignore;
    }
}

std::string web_error_status_text(std::int32_t status) {
    std::string text = "web error status " + std::to_string(status);
    switch (status) {
        case 0: return text + " (unknown)";
        case 14: return text + " (operation canceled)";
        default: return text;
    }
}

std::optional<std::string> load_breaking_failure_text(std::int32_t kind) {
    switch (kind) {
        case webview2::ProcessFailedBrowserExited: return "the browser process exited";
        case webview2::ProcessFailedRenderExited: return "the page's render process exited";
        default: return std::nullopt;
    }
}

}  // namespace harrow
