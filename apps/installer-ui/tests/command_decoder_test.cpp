/*
 * Feeds JSON texts to decode_command and checks that each gives exactly the expected command or is
 * refused, then sends page messages through handle_page_message into a sink that records what
 * arrives. The accepted and refused texts stand in two tables that mirror each other at the edges,
 * such as nesting depth, repeated members and unpaired surrogates. A change to the decoder's rules
 * therefore usually touches both tables. The last test joins decoding and posting, including a
 * sink that no longer takes commands.
 */
#include <gtest/gtest.h>

#include "messages/command_decoder.h"
#include "messages/page_message_handler.h"

namespace harrow {
namespace {

// The name only labels a failure. The text is a std::string rather than a literal because the
// nesting case is put together at run time.
struct AcceptCase {
    const char* name;
    std::string text;
    UiCommand expected;
};

// In the object form members may come in any order and unknown ones are skipped, even when
// repeated, like "x" in the close case. The array form gives the fields by position:
// ["install","a","b",false,true] means installDir "a", resourceDir "b", desktopShortcut false and
// launchAfter true.
TEST(DecodeCommand, AcceptsEveryCommandInItsWireForms) {
    using namespace command;
    const AcceptCase cases[] = {
        {"minimize", R"j({"command":"minimize"})j", Minimize{}},
        {"dragWindow", R"j({"command":"dragWindow"})j", DragWindow{}},
        {"close with any other members", R"j({"x":[1,{"y":null}],"command":"close","x":2})j", Close{}},
        {"browse", R"j({"command":"browse","target":"install","current":"C:\\Games"})j",
         Browse{BrowseTarget::Install, "C:\\Games"}},
        {"browse, command last, extra array of objects",
         R"j({"target":"resource","current":"","extra":[{"a":1},{"b":[]}],"command":"browse"})j",
         Browse{BrowseTarget::Resource, ""}},
        {"browse, tagged target with null", R"j({"command":"browse","target":{"install":null},"current":"x"})j",
         Browse{BrowseTarget::Install, "x"}},
        {"browse, tagged target with empty object", R"j({"command":"browse","target":{"resource":{}},"current":"x"})j",
         Browse{BrowseTarget::Resource, "x"}},
        {"install",
         R"j({"command":"install","installDir":"D:\\G","resourceDir":"D:\\R","desktopShortcut":true,"launchAfter":false})j",
         Install{{"D:\\G", "D:\\R", true, false}}},
        {"install with unicode escapes",
         R"j({"command":"install","installDir":"\u4e2d\/","resourceDir":"\ud83d\ude00","desktopShortcut":false,"launchAfter":true})j",
         Install{{"\xE4\xB8\xAD/", "\xF0\x9F\x98\x80", false, true}}},
        {"uninstall", R"j({"command":"uninstall","deleteAppData":true})j", Uninstall{{true}}},
        {"finish", R"j({"command":"finish","launch":false})j", Finish{false}},
        {"escaped command name", R"j({"comm\u0061nd":"fin\u0069sh","launch":true})j", Finish{true}},
        {"surrounding JSON white space", " \t\r\n{\"command\":\"close\"} \n\t\r ", Close{}},
        {"array: minimize", R"j(["minimize"])j", Minimize{}},
        {"array: browse", R"j(["browse","resource","D:\\"])j", Browse{BrowseTarget::Resource, "D:\\"}},
        {"array: install", R"j(["install","a","b",false,true])j", Install{{"a", "b", false, true}}},
        {"array: uninstall", R"j(["uninstall",false])j", Uninstall{{false}}},
        {"array: finish", R"j(["finish",true])j", Finish{true}},
        {"close with a number beyond the range of a double", R"j({"command":"close","x":1e400})j", Close{}},
        {"unpaired surrogates and huge numbers in ignored names and values",
         R"j({"\udc00":[-1e999,123456789012345678901234567890],"command":"install","installDir":"a\ud83d\ude00",)j"
         R"j("resourceDir":"b","desktopShortcut":true,"launchAfter":false,"note":"\ud800\ud800\ude00 \udfff"})j",
         Install{{"a\xF0\x9F\x98\x80", "b", true, false}}},
        {"127 levels inside an ignored member",
         "{\"command\":\"close\",\"x\":" + std::string(126, '[') + std::string(126, ']') + "}", Close{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_command(c.text);
        // The next line dereferences the result, so an unexpected refusal has to end the test
        // here; the rows after it are then not tried.
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.expected);
    }
}

// Only the refusal is checked, not its reason, so a row proves its rule only if the rest of its
// text is valid. Keep that in mind when adding one.
TEST(DecodeCommand, RejectsEveryBrokenRule) {
    // Ignored members are still held to the JSON grammar: 1e400 is accepted in the other table,
    // while 01, --1 and 1.e5 are refused here. Repeating a known member is refused even with the
    // same value, unlike repeating an unknown one. The form feed row is there because JSON white
    // space is only space, tab, line feed and carriage return. The bytes C0 AF are an overlong
    // form of "/", which UTF-8 forbids.
    const std::pair<const char*, std::string> cases[] = {
        {"empty text", ""},
        {"malformed", R"j({"command":"close")j"},
        {"string", R"j("close")j"},
        {"number", "1"},
        {"null", "null"},
        {"missing command", R"j({"launch":true})j"},
        {"command twice, same value", R"j({"command":"close","command":"close"})j"},
        {"command not a string", R"j({"command":1})j"},
        {"capitalised name", R"j({"command":"Install"})j"},
        {"snake case name", R"j({"command":"drag_window"})j"},
        {"name with space", R"j({"command":" close"})j"},
        {"command key in other case", R"j({"Command":"close"})j"},
        {"finish launch as 1", R"j({"command":"finish","launch":1})j"},
        {"finish launch as string", R"j({"command":"finish","launch":"true"})j"},
        {"finish launch null", R"j({"command":"finish","launch":null})j"},
        {"finish without launch", R"j({"command":"finish"})j"},
        {"install lacking desktopShortcut",
         R"j({"command":"install","installDir":"a","resourceDir":"b","launchAfter":true})j"},
        {"install dir as number",
         R"j({"command":"install","installDir":1,"resourceDir":"b","desktopShortcut":true,"launchAfter":true})j"},
        {"uninstall deleteAppData twice", R"j({"command":"uninstall","deleteAppData":true,"deleteAppData":true})j"},
        {"browse current null", R"j({"command":"browse","target":"install","current":null})j"},
        {"browse current array", R"j({"command":"browse","target":"install","current":[]})j"},
        {"browse target unknown", R"j({"command":"browse","target":"Install","current":""})j"},
        {"browse target twice", R"j({"command":"browse","target":"install","target":"install","current":""})j"},
        {"tagged target, no member", R"j({"command":"browse","target":{},"current":""})j"},
        {"tagged target, two members", R"j({"command":"browse","target":{"install":null,"resource":null},"current":""})j"},
        {"tagged target, same member twice", R"j({"command":"browse","target":{"install":null,"install":null},"current":""})j"},
        {"tagged target with a value", R"j({"command":"browse","target":{"install":1},"current":""})j"},
        {"tagged target with a full object", R"j({"command":"browse","target":{"install":{"a":1}},"current":""})j"},
        {"two objects", R"j({"command":"close"}{"command":"close"})j"},
        {"trailing character", R"j({"command":"close"}x)j"},
        {"trailing form feed", "{\"command\":\"close\"}\f"},
        {"128 levels inside an ignored member",
         "{\"command\":\"close\",\"x\":" + std::string(127, '[') + std::string(127, ']') + "}"},
        {"empty array", "[]"},
        {"array minimize with extra element", R"j(["minimize",1])j"},
        {"array browse short", R"j(["browse","install"])j"},
        {"array install wrong type", R"j(["install","a","b","false",true])j"},
        {"array with unknown name", R"j(["Minimize"])j"},
        {"comment", R"j({"command":"close"/*x*/})j"},
        {"lone surrogate in a text field", R"j({"command":"browse","target":"install","current":"\ud800"})j"},
        {"lone low surrogate after a pair in a text field",
         R"j({"command":"install","installDir":"\ud83d\ude00\ude00","resourceDir":"b","desktopShortcut":true,)j"
         R"j("launchAfter":false})j"},
        {"lone surrogate in the command name", R"j({"command":"close\udbff"})j"},
        {"leading zero in an ignored number", R"j({"command":"close","x":01})j"},
        {"two signs in an ignored number", R"j({"command":"close","x":--1})j"},
        {"fraction without digits in an ignored number", R"j({"command":"close","x":1.e5})j"},
        {"short unicode escape in an ignored string", R"j({"command":"close","x":"\ud80"})j"},
        {"invalid UTF-8", "{\"command\":\"browse\",\"target\":\"install\",\"current\":\"\xC0\xAF\"}"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // A non-fatal check, so one wrongly accepted text does not hide the rows after it.
        EXPECT_FALSE(decode_command(text).has_value());
    }
}

// The brackets are never closed, so the text would be malformed at any depth. The point is that
// the call comes back with a refusal at all: a decoder that recursed once per bracket could
// overflow the stack and take the whole test program down.
TEST(DecodeCommand, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    std::string deep = "{\"command\":\"close\",\"x\":" + std::string(100000, '[');
    EXPECT_FALSE(decode_command(deep).has_value());
}

// Keeps the accepted commands in order of arrival. With open set to false it acts like a queue
// whose loop has ended: post stores nothing and returns false.
class RecordingSink : public CommandSink {
public:
    std::vector<UiCommand> posted;
    bool open = true;
    bool post(UiCommand command) override {
        if (open) posted.push_back(std::move(command));
        return open;
    }
};

// Three messages go in and two commands come out, since the capitalised "Install" does not decode.
// The order of the other two must be kept.
TEST(PageMessageHandler, PostsAcceptedCommandsAndDropsTheRest) {
    RecordingSink sink;
    handle_page_message(R"j({"command":"minimize"})j", sink);
    handle_page_message(R"j({"command":"Install"})j", sink);
    handle_page_message(R"j({"command":"finish","launch":true})j", sink);
    // Fatal, because the lines below index into the vector.
    ASSERT_EQ(sink.posted.size(), 2u);
    EXPECT_EQ(sink.posted[0], UiCommand{command::Minimize{}});
    EXPECT_EQ(sink.posted[1], UiCommand{command::Finish{true}});
    sink.open = false;
    handle_page_message(R"j({"command":"close"})j", sink);  // the loop is gone: dropped quietly
    EXPECT_EQ(sink.posted.size(), 2u);
}

}  // namespace
}  // namespace harrow
