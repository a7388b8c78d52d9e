/*
 * Builds the switch lists for the installation and uninstallation cores and checks the texts that
 * go into them. The builders insert values as they come and check nothing themselves, so
 * check_argument_value has to accept a text before it reaches a builder.
 */
#include "engine/core_arguments.h"

namespace harrow {

std::string keyed_argument(std::string_view key, std::string_view value) {
    std::string out = "/";
    out += key;
    out += "=\"";
    out += value;
    out += '"';
    return out;
}

std::vector<std::string> build_install_arguments(const NormalisedRequest& request, std::string_view statusPath) {
    std::vector<std::string> args{
        "/S",
        keyed_argument("INSTALL_DIR", request.installDir),
        keyed_argument("RESOURCE_DIR", request.resourceDir),
        keyed_argument("STATUS_FILE", statusPath),
        "/NO_RUN_AFTER_INSTALL",
    };
    // Only declining the shortcut is sent; wanting one adds no switch.
    if (!request.desktopShortcut) args.emplace_back("/NO_DESKTOP_SHORTCUT");
    return args;
}

std::vector<std::string> build_uninstall_arguments(std::string_view statusPath, bool deleteAppData,
                                                   std::string_view installDir) {
    std::vector<std::string> args{"/S", "/UI_CHILD", keyed_argument("STATUS_FILE", statusPath)};
    if (deleteAppData) args.emplace_back("/DELETE_APP_DATA");
    // Has to stay last: a switch added behind it would be read as part of the directory.
    args.push_back("_?=" + std::string(installDir));
    return args;
}

Result<void> check_argument_value(std::string_view what, std::string_view value) {
    if (value.find('"') != std::string_view::npos) {
        return fail("The " + std::string(what) +
                    " contains a double quote and cannot be passed to the installation core");
    }
    if (value.find('\0') != std::string_view::npos) {
        return fail("The " + std::string(what) +
                    " contains a NUL character and cannot be passed to the installation core");
    }
    // The leading space is part of the match: "C:\x /D=y" is refused, while "C:\x/D=y" passes.
    for (std::string_view nsisSwitch : {" /D=", " _?="}) {
        if (value.find(nsisSwitch) != std::string_view::npos) {
            return fail("The " + std::string(what) + " contains '" + std::string(nsisSwitch) +
                        "' and cannot be passed to the installation core");
        }
    }
    return {};
}

}  // namespace harrow
