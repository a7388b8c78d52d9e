#pragma once

#include <optional>
#include <string>

#include "common/path_rules.h"
#include "engine/system.h"
#include "messages/ui_command.h"

namespace harrow {

// Which directory was refused ("install" or "resource") and why ("absolutePath", "driveRoot",
// "insideInstall", "notWritable").
struct ValidationRefusal {
    std::string field;
    std::string code;
    bool operator==(const ValidationRefusal&) const = default;
};

// Checks the request's directories; the first failing rule decides. On a fresh install it creates
// the resource directory and proves it writable with a test file, which it then deletes.
std::optional<ValidationRefusal> validate_request(System& system, const InstallRequest& request, bool freshInstall);

// The same with the path syntax given, so that the Windows rules can be exercised on any build.
std::optional<ValidationRefusal> validate_request(System& system, const InstallRequest& request, bool freshInstall,
                                                  PathStyle style);

}  // namespace harrow
