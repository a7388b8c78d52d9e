#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/os_path.h"
#include "common/result.h"
#include "engine/run_outcome.h"
#include "engine/system.h"

namespace harrow {

// Receives each new progress value, 0 to 99, on the worker thread.
using ProgressSink = std::function<void(std::uint8_t)>;

inline constexpr std::chrono::milliseconds status_poll_interval{120};
inline constexpr std::string_view core_error_message = "The NSIS installation core returned an error";

// Whether the current user may be unable to write in the directory: true when neither it nor any
// parent exists as a directory, or when a probe file cannot be created, written and deleted in the
// nearest one that does.
bool needs_elevation(System& system, std::string_view directory);

// Starts the core elevated when `needs_elevation` says so for the probe directory, directly
// otherwise; a direct start that the system refuses because the core requires elevation (740) is
// retried once as the elevated start.
Result<std::unique_ptr<CoreProcess>> start_core(System& system, const OsPath& program,
                                                std::span<const std::string> args, std::string_view probeDirectory);

// Follows a started core until it ends: each pass reads the status file (posting a new progress
// number), then asks whether the process has ended, then sleeps. No time limit.
RunOutcome wait_for_core(System& system, CoreProcess& process, const OsPath& statusPath, const ProgressSink& sink,
                         std::chrono::milliseconds pollInterval = status_poll_interval);

}  // namespace harrow
