// Test-only start-up probes. Libraries: WebKitGTK 4.1 (pkg-config webkit2gtk-4.1), GLib.
#include "gtk/test_ready.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace harrow::gtk {

namespace {

constexpr const char* channel = "harrowTestReady";

// Runs once the document has been parsed, after the page's own script (the last element of its
// body), so a defined receiver means the page has started.
constexpr const char* probe_script =
    "if (window.corvaneInstaller) window.webkit.messageHandlers.harrowTestReady.postMessage('ready');";

const char* non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

const char* ready_file() {
    return non_empty_env("HARROW_TEST_READY_FILE");
}

const char* script_when_ready() {
    return non_empty_env("HARROW_TEST_SCRIPT_WHEN_READY");
}

bool exit_when_ready() {
    const char* value = std::getenv("HARROW_TEST_EXIT_WHEN_READY");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void on_ready_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
    if (const char* path = ready_file()) (void)g_file_set_contents(path, "ready\n", -1, nullptr);
    // The start-up benchmark times a process from its start to this moment; the teardown after it
    // is not start-up, so the process ends here without it.
    if (exit_when_ready()) {
        std::fflush(nullptr);
        _exit(0);
    }
}

}  // namespace

bool TestReadyProbe::enabled() const {
    return ready_file() != nullptr || exit_when_ready() || script_when_ready() != nullptr;
}

void TestReadyProbe::install(WebKitUserContentManager* manager) {
    if (!enabled()) return;
    std::string signal = std::string("script-message-received::") + channel;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_ready_message), nullptr);
    (void)webkit_user_content_manager_register_script_message_handler(manager, channel);
    std::string source = probe_script;
    if (const char* extra = script_when_ready()) {
        // On a later turn, so that the ready report leaves first and the page has settled.
        source += " if (window.corvaneInstaller) setTimeout(() => { ";
        source += extra;
        source += " }, 0);";
    }
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}  // namespace harrow::gtk
