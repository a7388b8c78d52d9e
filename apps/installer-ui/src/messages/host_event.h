/*
 * Plain value types for what the host reports, joined in the HostEvent variant. event_json selects
 * the wire form by type, and its last branch takes whatever the others leave, so a new alternative
 * needs its own branch there.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "messages/ui_command.h"

namespace harrow {

// What the host tells the page.
namespace host_event {
struct PathSelected {
    BrowseTarget target = BrowseTarget::Install;
    std::string path;
};
struct InstallStarted {};
struct ValidationError {
    std::string field;
    std::string code;
};
struct Progress {
    std::uint8_t value = 0;
};
struct InstallFinished {
    bool launchAfter = false;
};
struct LaunchFailed {
    std::string message;
};
struct InstallFailed {
    // Empty means that no exit code is known, which differs from a code of 0.
    std::optional<std::int32_t> exitCode;
    std::string message;
};
}  // namespace host_event

using HostEvent = std::variant<host_event::PathSelected, host_event::InstallStarted, host_event::ValidationError,
                               host_event::Progress, host_event::InstallFinished, host_event::LaunchFailed,
                               host_event::InstallFailed>;

}  // namespace harrow
