#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace harrow::gtk {

// Test-only start-up probes, off unless asked for; used by the start-up benchmark and the
// end-to-end tests, never by a user. "Ready" means the document has been parsed and
// window.corvaneInstaller is defined, that is the page's own script has run.
struct TestReadyProbe {
    std::string readyFile;        // write "ready" here each time the page is ready
    bool exitWhenReady = false;   // end the process at once (exit code 0) the first time
    std::string scriptWhenReady;  // run this in the page once it is ready, as a page script would

    bool enabled() const;
    // Installs the probe script and its channel; the channel keeps a copy of the probe.
    void install(WebKitUserContentManager* manager) const;
};

// HARROW_TEST_EXIT_WHEN_READY=1. Every build reads it: it can only end the process, at the moment
// the start-up benchmark times, and that benchmark measures the release program.
bool exit_when_ready_requested();

}  // namespace harrow::gtk
