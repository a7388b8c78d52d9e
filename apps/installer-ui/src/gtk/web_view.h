#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/result.h"
#include "gtk/test_ready.h"
#include "host/shell.h"

namespace harrow::gtk {

// The WebKit web view that fills the installer window: the built-in document from memory, the
// page-to-host channel, the start scripts, the navigation and new-window filters.
class WebView {
public:
    struct Hooks {
        // The web process died and could not be brought back: the shell treats this like the
        // window's close request, so the window does not stay on screen as an empty frame. It runs
        // inside the view's own signal handler, so it must not release the view (or close) there
        // and then: it defers that to the loop.
        std::function<void()> onGaveUp;
        // Test-only start-up probes; none unless the program's switches asked for them.
        TestReadyProbe readyProbe;
    };

    // Builds the view inside the window (still hidden). The error is a readable text.
    static Result<std::unique_ptr<WebView>> create(GtkWindow* window, const WebViewSetup& setup, Hooks hooks);
    ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    void evaluate_script(std::string_view script);

private:
    WebView() = default;
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);

    WebKitWebView* view_ = nullptr;                       // owned by the window once added
    WebKitUserContentManager* contentManager_ = nullptr;  // our reference
    std::function<void(std::string_view)> onMessage_;
    Hooks hooks_;
    std::string documentUrl_;
    int restarts_ = 0;
};

}  // namespace harrow::gtk
