#pragma once

#include <functional>

#include <webkit2/webkit2.h>

namespace harrow::gtk {

// Test-only start-up probes, off unless their environment variables are set; used by the
// start-up benchmark and the end-to-end tests, never by a user:
//   HARROW_TEST_READY_FILE=<path>   write "ready" to <path> once the page's script has run
//   HARROW_TEST_EXIT_WHEN_READY=1   end the program at that moment (exit code 0)
// "Ready" means the document has loaded and window.corvaneInstaller is defined.
struct TestReadyProbe {
    bool enabled() const;
    // Installs the probe script and its channel. When the page is ready the ready file is written,
    // and on_exit_wanted runs on the UI thread if exit-when-ready is asked for.
    void install(WebKitUserContentManager* manager, std::function<void()> on_exit_wanted);
};

}  // namespace harrow::gtk
