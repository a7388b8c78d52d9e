#pragma once

#include <memory>
#include <span>

#include "engine/system.h"
#include "host/shell.h"
#include "options/launch_options.h"

namespace harrow {

// The whole life of the program after main: parse the options, build the window and the web view,
// run the loop. Returns the process exit code: 2 after a start-up error (its message and a line
// feed written to standard error), else the code the loop ended with.
int run_installer(std::span<const NativeArg> args, Platform& platform, std::shared_ptr<System> system);

}  // namespace harrow
