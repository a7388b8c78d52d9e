#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harrow {

// A core (the installation core, or the uninstaller's copy the front end runs) keeps its log lines
// in a file beside the status file its caller chose ("<status>.log"): the caller, which may run
// without the core's rights, reads them into the support log and learns from the last line
// ("<time> <program>: ended with exit code <n>") how the run ended. A core that ends by its own
// choice writes that line last; a killed one never writes it.
inline constexpr std::string_view kCoreEndedLine = ": ended with exit code ";

// The exit code the log's last line reports, or nothing when the last line is not that report (a
// run cut short, a half-written line, an empty log).
std::optional<int> reported_exit_code(std::string_view log);

// n for a file name "<prefix><n>.status.log" (a run's number, decimal, no sign), else nothing:
// the caller takes its runs' logs in the order they ran.
std::optional<unsigned long> run_number_of(std::string_view name, std::string_view prefix);

}  // namespace harrow
