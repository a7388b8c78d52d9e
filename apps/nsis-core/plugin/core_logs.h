#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harrow::plugin {

// What the runs whose logs were taken reported: whether there was any run at all, and the last
// run's own exit code (nothing when it ended without reporting one: killed, or cut off).
struct TakenRuns {
    bool any = false;
    std::optional<int> last_code;
};

// Appends the logs "<folder>\<prefix><n>.status.log" of the runs a core made, in the order of n,
// to `log` ("" to append nowhere), and deletes them. The caller runs without the core's rights and
// writes its own log; the core only ever writes beside the status file its caller chose.
TakenRuns take_core_logs(std::string_view log, std::string_view folder, std::string_view prefix);

}  // namespace harrow::plugin
