// The installer's web view. Libraries: WebKitGTK 4.1 (pkg-config webkit2gtk-4.1), GTK 3
// (pkg-config gtk+-3.0), GLib.
#include "gtk/web_view.h"

#include <string>
#include <utility>

#include "gtk/page_bridge.h"

namespace harrow::gtk {

namespace {

// A web process that dies is started again with a fresh copy of the page this many times; a page
// that keeps killing it would otherwise restart forever.
constexpr int max_restarts = 3;

void add_start_script(WebKitUserContentManager* manager, const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}  // namespace

Result<std::unique_ptr<WebView>> WebView::create(GtkWindow* window, const WebViewSetup& setup, Hooks hooks) {
    std::unique_ptr<WebView> self(new WebView());
    self->onMessage_ = setup.onMessage;
    self->hooks_ = std::move(hooks);
    self->documentUrl_ = document_data_url(setup.document);

    // Every start keeps its cookies, caches and storage in its own data folder.
    std::string data_folder = setup.dataFolder.native();
    std::string cache_folder = (setup.dataFolder / "Cache").native();
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data_folder.c_str(), "base-cache-directory", cache_folder.c_str(), nullptr);
    if (data_manager == nullptr) return fail("the web engine refused the data folder '" + data_folder + "'");
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    if (context == nullptr) return fail("the web engine could not create its context");

    // Connected before the channel is registered so that no early message is missed.
    self->contentManager_ = webkit_user_content_manager_new();
    std::string signal = std::string("script-message-received::") + ipc_channel;
    g_signal_connect(self->contentManager_, signal.c_str(), G_CALLBACK(on_script_message), self.get());
    if (!webkit_user_content_manager_register_script_message_handler(self->contentManager_, ipc_channel)) {
        g_object_unref(context);
        return fail("the web engine refused the page message channel");
    }
    add_start_script(self->contentManager_, std::string(webview_channel_script));
    add_start_script(self->contentManager_, std::string(setup.ipcScript));
    add_start_script(self->contentManager_, setup.bootScript);
    self->hooks_.readyProbe.install(self->contentManager_);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                               self->contentManager_, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(context);  // the view keeps it
    if (self->view_ == nullptr) return fail("the web engine could not create a web view");

    const GdkRGBA background{22.0 / 255.0, 24.0 / 255.0, 28.0 / 255.0, 1.0};
    webkit_web_view_set_background_color(self->view_, &background);
    g_signal_connect(self->view_, "decide-policy", G_CALLBACK(on_decide_policy), self.get());
    g_signal_connect(self->view_, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(self->view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), self.get());

    GtkWidget* widget = GTK_WIDGET(self->view_);
    gtk_widget_set_size_request(widget, 940, 620);
    gtk_container_add(GTK_CONTAINER(window), widget);
    webkit_web_view_load_uri(self->view_, self->documentUrl_.c_str());
    return self;
}

WebView::~WebView() {
    g_signal_handlers_disconnect_by_data(contentManager_, this);
    if (view_ != nullptr) {
        g_signal_handlers_disconnect_by_data(view_, this);
        gtk_widget_destroy(GTK_WIDGET(view_));
    }
    g_object_unref(contentManager_);
}

void WebView::evaluate_script(std::string_view script) {
    // Fire and forget: no completion callback, and a refused evaluation is no concern of ours.
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void WebView::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<WebView*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    // JavaScriptCore hands strings over as UTF-8 with lone surrogates already replaced.
    gchar* text = jsc_value_to_string(value);
    std::string message = text != nullptr ? text : "";
    g_free(text);
    if (self->onMessage_) self->onMessage_(message);
}

gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<WebView*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            // Only our own document loads: its first navigation, a reload and the restart after a
            // web process crash all carry its exact URL. Any other document, another data: URL
            // (a link dropped onto the window) included, would get window.ipc and could post
            // commands. WebKitGTK does not say here whether a navigation is the top frame's; the
            // page has no frames, so the rule holds for every frame.
            auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            const char* uri = webkit_uri_request_get_uri(request);
            if (uri != nullptr && self->documentUrl_ == uri) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
        default: return FALSE;  // responses: the engine's default
    }
}

GtkWidget* WebView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // no further windows, whatever the page asks
}

void WebView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<WebView*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    // A crashed page would leave an empty window that answers nothing. Loading the page again
    // brings the installer back (at its first screen; a run that is going on keeps running and
    // still reports its end); when that keeps failing, the window asks to be closed.
    if (self->restarts_ < max_restarts) {
        ++self->restarts_;
        webkit_web_view_load_uri(self->view_, self->documentUrl_.c_str());
        return;
    }
    if (self->hooks_.onGaveUp) self->hooks_.onGaveUp();
}

}  // namespace harrow::gtk
