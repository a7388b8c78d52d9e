#pragma once

// The switches that only the program's test variant takes from its environment. Which file defines
// this is chosen by the build: installer-ui, the program that is packed and shipped, is linked with
// test_switches_off.cpp and reads no variable of the kind, so none can change how it behaves.

#include <windows.h>

namespace harrow {

// How long each asynchronous start-up step of the web view may take.
DWORD web_view_step_timeout_ms();

}  // namespace harrow
