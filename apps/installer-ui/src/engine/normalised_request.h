#pragma once

#include <string>

#include "common/path_rules.h"
#include "messages/ui_command.h"

namespace harrow {

// An install request in the one form the engine works with: each directory trimmed of surrounding
// white space and in its backslash form (Windows), so that what validation judged is exactly what
// the core receives. Made once where the command arrives; validation, the run and the core's
// arguments take it as it is.
struct NormalisedRequest {
    std::string installDir;
    std::string resourceDir;
    bool desktopShortcut = false;
    bool launchAfter = false;
    bool operator==(const NormalisedRequest&) const = default;
};

NormalisedRequest normalise_request(const InstallRequest& request, PathStyle style = native_path_style());

// The installation directory given at launch for an uninstallation, in its backslash form. It is
// not trimmed: the start-up check took it as it stands.
std::string normalise_uninstall_directory(std::string_view text, PathStyle style = native_path_style());

}  // namespace harrow
