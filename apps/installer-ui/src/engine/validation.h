#pragma once

#include <optional>
#include <string>

#include "common/path_rules.h"
#include "engine/normalised_request.h"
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

// Checks the request's directories as they are; the first failing rule decides. On a fresh
// install it creates the resource directory and proves it writable with a test file, which it then
// deletes. The style is the program's own unless a test exercises the other one.
std::optional<ValidationRefusal> validate_request(System& system, const NormalisedRequest& request, bool freshInstall,
                                                  PathStyle style = native_path_style());

// The page's request as it arrived: normalised, then checked.
std::optional<ValidationRefusal> validate_request(System& system, const InstallRequest& request, bool freshInstall);

}  // namespace harrow
