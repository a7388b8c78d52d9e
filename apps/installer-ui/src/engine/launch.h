#pragma once

#include <string_view>

#include "common/result.h"
#include "engine/system.h"

namespace harrow {

inline constexpr std::string_view application_file_name = "Harrow Launcher.exe";

// Starts "<installDir>/Harrow Launcher.exe" without arguments, with the installer's own working
// folder, environment and rights, and lets it go. A failure carries the system error text.
Result<void> launch_application(System& system, std::string_view installDir);

}  // namespace harrow
