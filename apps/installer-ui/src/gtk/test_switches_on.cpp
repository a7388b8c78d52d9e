// The test variant's switches, read from the environment.
#include "gtk/test_switches.h"

#include <cstdlib>
#include <string>

namespace harrow::gtk {
namespace {

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

//   HARROW_TEST_READY_FILE=<path>           write "ready" to <path> each time the page is ready
//   HARROW_TEST_SCRIPT_WHEN_READY=<script>  run <script> in the page once it is ready (the tests make
//                                           the page misbehave)
TestReadyProbe test_ready_probe() {
    return TestReadyProbe{.readyFile = env_or_empty("HARROW_TEST_READY_FILE"),
                          .exitWhenReady = exit_when_ready_requested(),
                          .scriptWhenReady = env_or_empty("HARROW_TEST_SCRIPT_WHEN_READY")};
}

}  // namespace harrow::gtk
