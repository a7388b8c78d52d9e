// Test-only start-up probes. Libraries: WebKitGTK 4.1 (pkg-config webkit2gtk-4.1), GLib.
#include "gtk/test_ready.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace harrow::gtk {

namespace {

constexpr const char* channel = "harrowTestReady";

// Runs once the document has been parsed, after the page's own script (the last element of its
// body), so a defined receiver means the page has started.
constexpr const char* probe_script =
    "if (window.corvaneInstaller) window.webkit.messageHandlers.harrowTestReady.postMessage('ready');";

const char* ready_file() {
    const char* path = std::getenv("HARROW_TEST_READY_FILE");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

bool exit_when_ready() {
    const char* value = std::getenv("HARROW_TEST_EXIT_WHEN_READY");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void on_ready_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    if (const char* path = ready_file()) (void)g_file_set_contents(path, "ready\n", -1, nullptr);
    auto* on_exit = static_cast<std::function<void()>*>(data);
    if (exit_when_ready() && *on_exit) (*on_exit)();
}

void release_callback(gpointer data, GClosure*) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

bool TestReadyProbe::enabled() const {
    return ready_file() != nullptr || exit_when_ready();
}

void TestReadyProbe::install(WebKitUserContentManager* manager, std::function<void()> on_exit_wanted) {
    if (!enabled()) return;
    std::string signal = std::string("script-message-received::") + channel;
    g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_ready_message),
                          new std::function<void()>(std::move(on_exit_wanted)), release_callback, GConnectFlags{});
    (void)webkit_user_content_manager_register_script_message_handler(manager, channel);
    WebKitUserScript* script = webkit_user_script_new(probe_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}  // namespace harrow::gtk
