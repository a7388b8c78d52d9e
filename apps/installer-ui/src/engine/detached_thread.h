#pragma once

#include <functional>

#include "common/result.h"

namespace harrow {

// Runs `body` on a thread of its own that nobody waits for. On failure the body has not run and
// the error is the system's text. One implementation per platform (src/windows, src/gtk).
Result<void> start_detached_thread(std::function<void()> body);

}  // namespace harrow
