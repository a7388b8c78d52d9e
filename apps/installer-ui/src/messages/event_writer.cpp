#include "messages/event_writer.h"

#include <nlohmann/json.hpp>

#include "messages/page_scripts.h"

namespace harrow {
namespace {

// nlohmann::json keeps its members in a sorted map, so the written order is by name whatever the
// order of assignment.
nlohmann::json to_json(const HostEvent& event) {
    using nlohmann::json;
    return std::visit(
        [](const auto& e) -> json {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, host_event::PathSelected>) {
                return {{"type", "pathSelected"}, {"target", browse_target_name(e.target)}, {"path", e.path}};
            } else if constexpr (std::is_same_v<E, host_event::InstallStarted>) {
                return {{"type", "installStarted"}};
            } else if constexpr (std::is_same_v<E, host_event::ValidationError>) {
                return {{"type", "validationError"}, {"field", e.field}, {"code", e.code}};
            } else if constexpr (std::is_same_v<E, host_event::Progress>) {
                return {{"type", "progress"}, {"value", static_cast<int>(e.value)}};
            } else if constexpr (std::is_same_v<E, host_event::InstallFinished>) {
                return {{"type", "installFinished"}, {"launchAfter", e.launchAfter}};
            } else if constexpr (std::is_same_v<E, host_event::LaunchFailed>) {
                return {{"type", "launchFailed"}, {"message", e.message}};
            } else {
                json exit_code = e.exitCode ? json(*e.exitCode) : json(nullptr);
                return {{"type", "installFailed"}, {"exitCode", exit_code}, {"message", e.message}};
            }
        },
        event);
}

}  // namespace

std::string event_json(const HostEvent& event) {
    // System texts are not always valid UTF-8 (a POSIX locale may differ); a bad byte becomes
    // U+FFFD rather than losing the event.
    return to_json(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string bridge_script(std::string_view event_json) {
    static constexpr std::string_view head = "window.corvaneInstaller && window.corvaneInstaller.receive(";
    std::string script;
    script.reserve(head.size() + event_json.size() + 2);
    script += head;
    script += event_json;
    script += ");";
    return script;
}

}  // namespace harrow
