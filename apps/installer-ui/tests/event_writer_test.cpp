/*
 * Pins the exact text that host events take on their way to the page: each event is turned into
 * JSON by event_json, and bridge_script wraps that JSON in the script call. The comparisons are
 * byte for byte, so a change in member order, spacing or escaping fails here.
 */
#include <gtest/gtest.h>

#include "messages/event_writer.h"
#include "messages/page_scripts.h"

namespace harrow {
namespace {

TEST(EventJson, WritesSortedCompactMembers) {
    using namespace host_event;
    // The raw strings need the j delimiter because a message ending in "(os error 2)" puts a
    // parenthesis right before a quote, which would end a plain raw string. A missing exit code
    // must appear as null, distinct from 0.
    const std::pair<HostEvent, std::string> cases[] = {
        {PathSelected{BrowseTarget::Resource, "D:\\Data"}, R"j({"path":"D:\\Data","target":"resource","type":"pathSelected"})j"},
        {InstallStarted{}, R"j({"type":"installStarted"})j"},
        {ValidationError{"resource", "insideInstall"}, R"j({"code":"insideInstall","field":"resource","type":"validationError"})j"},
        {Progress{7}, R"j({"type":"progress","value":7})j"},
        {Progress{99}, R"j({"type":"progress","value":99})j"},
        {InstallFinished{false}, R"j({"launchAfter":false,"type":"installFinished"})j"},
        {LaunchFailed{"The system cannot find the file specified. (os error 2)"},
         R"j({"message":"The system cannot find the file specified. (os error 2)","type":"launchFailed"})j"},
        {InstallFailed{std::nullopt, "declined"}, R"j({"exitCode":null,"message":"declined","type":"installFailed"})j"},
        {InstallFailed{-1073741819, "crash"}, R"j({"exitCode":-1073741819,"message":"crash","type":"installFailed"})j"},
        {InstallFailed{0, ""}, R"j({"exitCode":0,"message":"","type":"installFailed"})j"},
    };
    for (const auto& [event, json] : cases) EXPECT_EQ(event_json(event), json);
}

TEST(EventJson, EscapesOnlyWhatJsonRequires) {
    std::string message = "a\"b\\c/d\b\f\n\r\t\x01\x0b\x1f\x7f \xE2\x80\xA8\xE2\x80\xA9\xE4\xB8\xAD";
    EXPECT_EQ(event_json(host_event::LaunchFailed{message}),
              "{\"message\":\"a\\\"b\\\\c/d\\b\\f\\n\\r\\t\\u0001\\u000b\\u001f\x7f \xE2\x80\xA8\xE2\x80\xA9\xE4\xB8\xAD\","
              "\"type\":\"launchFailed\"}");
}

TEST(EventJson, ABadByteInASystemTextDoesNotLoseTheEvent) {
    // 0xFF cannot occur in UTF-8; it is replaced by U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(event_json(host_event::LaunchFailed{"bad \xFF byte"}),
              "{\"message\":\"bad \xEF\xBF\xBD byte\",\"type\":\"launchFailed\"}");
}

TEST(BridgeScript, WrapsTheJsonInTheGuardedCall) {
    EXPECT_EQ(bridge_script(event_json(host_event::Progress{7})),
              R"j(window.corvaneInstaller && window.corvaneInstaller.receive({"type":"progress","value":7});)j");
}

}  // namespace
}  // namespace harrow
