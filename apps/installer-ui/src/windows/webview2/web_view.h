#pragma once

// The page's web view: one WebView2 controller filling the installer window (Win32 + WebView2 COM
// through our own declarations).

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "host/shell.h"
#include "windows/webview2/com_ref.h"
#include "windows/webview2/web_view_rules.h"
#include "windows/webview2/webview2_abi.h"

namespace harrow {

class WebView {
public:
    // `create_environment` is the runtime's environment-creation export.
    explicit WebView(webview2::CreateEnvironmentFunction create_environment)
        : create_environment_(create_environment) {}
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;
    ~WebView();

    // Builds the web view inside `parent`, loads the page and waits until it has loaded, pumping
    // the thread's messages meanwhile; each asynchronous step may take `step_timeout_ms`. The
    // error is the web view's own text. Whatever was built stays in the object, so that release()
    // and wait_for_browser_exit() work after a failure too.
    //
    // Once the page has loaded, a process of the runtime that fails is reported by posting
    // `process_failed_message` to `parent` with the failure kind as wparam: the runtime is still
    // inside its handler then, and the window must not reload, close or release the web view from
    // there.
    Result<void> start(HWND parent, const WebViewSetup& setup, UINT process_failed_message, DWORD step_timeout_ms);

    // Fire and forget: no completion handler, and a refused request is ignored.
    void evaluate_script(std::string_view script);
    void fit_to(HWND parent);
    void set_visible(bool visible);
    void focus();
    // The parent window moved: the runtime places its own pop-ups (the IME candidate window,
    // tooltips) relative to where it believes the window is.
    void notify_moved();
    // Loads the built-in page anew, as at the start.
    void reload_page();
    // Closes the browser instance while the parent window still exists; later calls do nothing.
    // The environment stays until the object goes, for wait_for_browser_exit().
    void release();
    // After release(): pumps messages until the runtime reports that its browser processes have
    // ended (they keep the data folder's files open until then) or until `deadline`
    // (GetTickCount64). Returns at once when no browser was started or the runtime cannot tell.
    void wait_for_browser_exit(ULONGLONG deadline);

private:
    struct BrowserExit;

    webview2::CreateEnvironmentFunction create_environment_;
    ComRef<webview2::ICoreWebView2Environment> environment_;
    ComRef<webview2::ICoreWebView2Environment5> environment5_;
    ComRef<webview2::ICoreWebView2Controller> controller_;
    ComRef<webview2::ICoreWebView2> view_;
    std::wstring document_;
    std::shared_ptr<BrowserExit> browser_exit_;
    // Tokens of the handlers that were added, each removed once on release.
    std::optional<webview2::EventRegistrationToken> browser_exit_token_;
    std::optional<webview2::EventRegistrationToken> navigation_token_;
    std::optional<webview2::EventRegistrationToken> navigation_completed_token_;
    std::optional<webview2::EventRegistrationToken> process_failed_token_;
    std::optional<webview2::EventRegistrationToken> new_window_token_;
    std::optional<webview2::EventRegistrationToken> message_token_;
};

}  // namespace harrow
