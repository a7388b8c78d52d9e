#pragma once

#include <webkit2/webkit2.h>

namespace harrow::gtk {

// Test-only start-up probes, off unless their environment variables are set; used by the
// start-up benchmark and the end-to-end tests, never by a user:
//   HARROW_TEST_READY_FILE=<path>           write "ready" to <path> each time the page is ready
//   HARROW_TEST_EXIT_WHEN_READY=1           end the process at once (exit code 0) the first time
//   HARROW_TEST_SCRIPT_WHEN_READY=<script>  run <script> in the page once it is ready, as a page
//                                           script would (the tests make the page misbehave)
// "Ready" means the document has been parsed and window.corvaneInstaller is defined, that is the
// page's own script has run.
struct TestReadyProbe {
    bool enabled() const;
    // Installs the probe script and its channel.
    void install(WebKitUserContentManager* manager);
};

}  // namespace harrow::gtk
