#pragma once

#include <memory>

#include "common/os_path.h"
#include "engine/core_run.h"
#include "engine/normalised_request.h"
#include "engine/run_outcome.h"
#include "engine/system.h"
#include "messages/ui_command.h"

namespace harrow {

// One installation run on the calling thread: status file, arguments, start (direct or elevated),
// wait, clean-up. Returns the outcome; progress goes to the sink as it comes.
RunOutcome run_install(System& system, const OsPath& installerPath, const NormalisedRequest& request,
                       const ProgressSink& progress);

// The same run on a detached worker thread of its own; never blocks the caller.
void start_install_worker(std::shared_ptr<System> system, OsPath installerPath, NormalisedRequest request,
                          std::shared_ptr<RunSink> sink);

// The page's request as it arrived: normalised, then run.
void start_install_worker(std::shared_ptr<System> system, OsPath installerPath, const InstallRequest& request,
                          std::shared_ptr<RunSink> sink);

}  // namespace harrow
