#pragma once

// The switches the program takes from its environment for tests. Which file defines this is chosen
// by the build: installer-ui, the program that is released, is linked with test_switches_off.cpp and
// reads only HARROW_TEST_EXIT_WHEN_READY (see test_ready.h), so no variable can write a file or run
// a script in its page; its test variant, installer-ui-test, is linked with test_switches_on.cpp.

#include "gtk/test_ready.h"

namespace harrow::gtk {

TestReadyProbe test_ready_probe();

}  // namespace harrow::gtk
