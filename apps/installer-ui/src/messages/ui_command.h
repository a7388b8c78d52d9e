#pragma once

#include <string>
#include <variant>

namespace harrow {

// Which of the two directories a picker or a validation refusal is about.
enum class BrowseTarget { Install, Resource };

struct InstallRequest {
    std::string installDir;
    std::string resourceDir;
    bool desktopShortcut = false;
    bool launchAfter = false;
    bool operator==(const InstallRequest&) const = default;
};

struct UninstallRequest {
    bool deleteAppData = false;
    bool operator==(const UninstallRequest&) const = default;
};

// The commands the page posts, in their wire order.
namespace command {
struct Minimize {
    bool operator==(const Minimize&) const = default;
};
struct DragWindow {
    bool operator==(const DragWindow&) const = default;
};
struct Close {
    bool operator==(const Close&) const = default;
};
struct Browse {
    BrowseTarget target = BrowseTarget::Install;
    std::string current;
    bool operator==(const Browse&) const = default;
};
struct Install {
    InstallRequest request;
    bool operator==(const Install&) const = default;
};
struct Uninstall {
    UninstallRequest request;
    bool operator==(const Uninstall&) const = default;
};
struct Finish {
    bool launch = false;
    bool operator==(const Finish&) const = default;
};
}  // namespace command

using UiCommand = std::variant<command::Minimize, command::DragWindow, command::Close, command::Browse,
                               command::Install, command::Uninstall, command::Finish>;

const char* browse_target_name(BrowseTarget target);  // "install" or "resource"

}  // namespace harrow
