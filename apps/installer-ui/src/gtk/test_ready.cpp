// Test-only start-up probes. Libraries: WebKitGTK 4.1 (pkg-config webkit2gtk-4.1), GLib.
#include "gtk/test_ready.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace harrow::gtk {

namespace {

constexpr const char* channel = "harrowTestReady";

// Runs once the document has been parsed, after the page's own script (the last element of its
// body), so a defined receiver means the page has started.
constexpr const char* probe_script =
    "if (window.corvaneInstaller) window.webkit.messageHandlers.harrowTestReady.postMessage('ready');";

void on_ready_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    const auto* probe = static_cast<const TestReadyProbe*>(data);
    if (!probe->readyFile.empty()) (void)g_file_set_contents(probe->readyFile.c_str(), "ready\n", -1, nullptr);
    // The start-up benchmark times a process from its start to this moment; the teardown after it
    // is not start-up, so the process ends here without it.
    if (probe->exitWhenReady) {
        std::fflush(nullptr);
        _exit(0);
    }
}

void delete_probe(gpointer data, GClosure*) {
    delete static_cast<TestReadyProbe*>(data);
}

}  // namespace

bool exit_when_ready_requested() {
    const char* value = std::getenv("HARROW_TEST_EXIT_WHEN_READY");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool TestReadyProbe::enabled() const {
    return !readyFile.empty() || exitWhenReady || !scriptWhenReady.empty();
}

void TestReadyProbe::install(WebKitUserContentManager* manager) const {
    if (!enabled()) return;
    std::string signal = std::string("script-message-received::") + channel;
    // The manager may outlive the web view that installed the probe, so the handler owns its copy.
    g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_ready_message), new TestReadyProbe(*this),
                          delete_probe, GConnectFlags{});
    (void)webkit_user_content_manager_register_script_message_handler(manager, channel);
    std::string source = probe_script;
    if (!scriptWhenReady.empty()) {
        // On a later turn, so that the ready report leaves first and the page has settled.
        source += " if (window.corvaneInstaller) setTimeout(() => { ";
        source += scriptWhenReady;
        source += " }, 0);";
    }
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}  // namespace harrow::gtk
