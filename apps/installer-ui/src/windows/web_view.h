#pragma once

// The page's web view: one WebView2 controller filling the installer window (Win32 + WebView2 COM
// through our own declarations).

#include <windows.h>

#include <memory>
#include <string_view>

#include "common/result.h"
#include "host/shell.h"
#include "windows/com_ref.h"
#include "windows/web_view_rules.h"
#include "windows/webview2_abi.h"

namespace harrow {

class WebView {
public:
    // Builds the web view inside `parent` and starts loading the page; pumps the thread's messages
    // until the runtime has answered, for at most `step_timeout_ms` per asynchronous step. The error
    // is the web view's own text.
    static Result<std::unique_ptr<WebView>> create(HWND parent, const WebViewSetup& setup, DWORD step_timeout_ms);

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
};

}  // namespace harrow
