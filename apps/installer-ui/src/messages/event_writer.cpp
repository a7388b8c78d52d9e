/*
 * Turns one HostEvent into the script that delivers it to the page. event_json picks the member
 * set by the variant's active type and tags it with a "type" string, and bridge_script wraps that
 * JSON text in a guarded call to the page's receiver.
 */
#include "messages/event_writer.h"

#include "common/json_object.h"
#include "messages/page_scripts.h"

namespace harrow {

// Members are written in ascending byte order of their names, the order the page's tests and any
// reader of a sorted JSON map expect.
std::string event_json(const HostEvent& event) {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            JsonObject json;
            if constexpr (std::is_same_v<E, host_event::PathSelected>) {
                json.member("path", e.path).member("target", browse_target_name(e.target)).member("type", "pathSelected");
            } else if constexpr (std::is_same_v<E, host_event::InstallStarted>) {
                json.member("type", "installStarted");
            } else if constexpr (std::is_same_v<E, host_event::ValidationError>) {
                json.member("code", e.code).member("field", e.field).member("type", "validationError");
            } else if constexpr (std::is_same_v<E, host_event::Progress>) {
                // std::uint8_t is a character type on common platforms, so the value is widened to
                // go out as a number.
                json.member("type", "progress").member("value", std::int64_t{e.value});
            } else if constexpr (std::is_same_v<E, host_event::InstallFinished>) {
                json.member("launchAfter", e.launchAfter).member("type", "installFinished");
            } else if constexpr (std::is_same_v<E, host_event::LaunchFailed>) {
                json.member("message", e.message).member("type", "launchFailed");
            } else {
                // An empty exitCode stays empty through the widening, so a missing code never
                // turns into 0.
                std::optional<std::int64_t> code;
                if (e.exitCode) code = *e.exitCode;
                json.member("exitCode", code).member("message", e.message).member("type", "installFailed");
            }
            return std::move(json).text();
        },
        event);
}

// The JSON goes in unquoted, as a JavaScript expression, so it must be one complete value:
// {"type":"installStarted"} ends up as receive({"type":"installStarted"}); and the 2 reserved
// bytes hold the closing ");".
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
