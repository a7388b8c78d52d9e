#pragma once

#include <functional>
#include <memory>

#include "engine/core_run.h"
#include "engine/run_outcome.h"

namespace harrow {

// Runs `body` on a new detached thread and reports its outcome through the sink, exactly once and
// last. When no thread can be created the failure is reported at once, on the caller's thread.
// `what` names the run in messages ("installation", "uninstallation").
void start_worker(std::string_view what, std::shared_ptr<RunSink> sink,
                  std::function<RunOutcome(const ProgressSink&)> body);

}  // namespace harrow
