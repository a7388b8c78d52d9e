#pragma once

#include <chrono>

namespace harrow::gtk {

// Waits until none of the program's child processes is one of the web engine's (WebKit's web,
// network and GPU processes, or the sandbox that holds them), or until `limit` has passed. A
// process that has ended but was not reaped yet counts as ended. The default main context runs
// meanwhile, so call this only once nothing the loop could still deliver refers to freed state.
void wait_for_web_engine_processes(std::chrono::milliseconds limit);

}  // namespace harrow::gtk
