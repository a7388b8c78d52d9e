/*
 * Brings directories into the form the engine works with. An install request is trimmed before the
 * backslash form is taken; an uninstall directory keeps its surrounding white space.
 */
#include "engine/normalised_request.h"

#include "engine/text.h"

namespace harrow {

NormalisedRequest normalise_request(const InstallRequest& request, PathStyle style) {
    return NormalisedRequest{
        backslash_form(trim_white_space(request.installDir), style),
        backslash_form(trim_white_space(request.resourceDir), style),
        request.desktopShortcut,
        request.launchAfter,
    };
}

std::string normalise_uninstall_directory(std::string_view text, PathStyle style) {
    return backslash_form(text, style);
}

}  // namespace harrow
