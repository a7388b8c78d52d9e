// The released program's test switches: only the benchmark's exit when ready.
#include "gtk/test_switches.h"

namespace harrow::gtk {

TestReadyProbe test_ready_probe() {
    TestReadyProbe probe;
    probe.exitWhenReady = exit_when_ready_requested();
    return probe;
}

}  // namespace harrow::gtk
