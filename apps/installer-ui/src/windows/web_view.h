#pragma once

// The page's web view: one WebView2 controller filling the installer window (Win32 + WebView2 COM
// through our own declarations).

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "host/shell.h"
#include "windows/com_ref.h"
#include "windows/web_view_rules.h"
#include "windows/webview2_abi.h"

namespace harrow {

class WebView {
public:
    // Builds the web view inside `parent` and loads the page; pumps the thread's messages until the
    // page has loaded, for at most `step_timeout_ms` per asynchronous step. The error is the web
    // view's own text.
    //
    // Once the page has loaded, a process of the runtime that fails is reported by posting
    // `process_failed_message` to `parent` with the failure kind as wparam: the runtime is still
    // inside its handler then, and the window must not reload, close or release the web view from
    // there.
    static Result<std::unique_ptr<WebView>> create(HWND parent, const WebViewSetup& setup, UINT process_failed_message,
                                                   DWORD step_timeout_ms);

    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;
    ~WebView();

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
    void release();

private:
    WebView() = default;

    ComRef<webview2::ICoreWebView2Environment> environment_;
    ComRef<webview2::ICoreWebView2Controller> controller_;
    ComRef<webview2::ICoreWebView2> view_;
    webview2::EventRegistrationToken navigation_token_{};
    webview2::EventRegistrationToken new_window_token_{};
    webview2::EventRegistrationToken message_token_{};
    webview2::EventRegistrationToken navigation_completed_token_{};
    webview2::EventRegistrationToken process_failed_token_{};
    std::wstring document_;
};

}  // namespace harrow
