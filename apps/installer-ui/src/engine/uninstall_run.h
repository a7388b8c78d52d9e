#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/os_path.h"
#include "engine/core_run.h"
#include "engine/run_outcome.h"
#include "engine/system.h"

namespace harrow {

inline constexpr std::string_view unconfirmed_uninstall_message = "The uninstallation core did not confirm completion";

// Decides whether a finished uninstallation really happened: the core must have exited with 0 and
// written "100", and neither executable may be left in the directory.
RunOutcome verify_uninstall(System& system, std::int32_t exitCode, const OsPath& statusPath,
                            std::string_view installDir);

// One uninstallation run on the calling thread; the directory is put in its backslash form first.
RunOutcome run_uninstall(System& system, const OsPath& uninstallerPath, std::string_view installDir, bool deleteAppData,
                         const ProgressSink& progress);

// The same run on a detached worker thread of its own; never blocks the caller.
void start_uninstall_worker(std::shared_ptr<System> system, OsPath installerPath, std::string installDir,
                            bool deleteAppData, std::shared_ptr<RunSink> sink);

}  // namespace harrow
