/*
 * Runs split_command_line over a table of whole command lines and compares the arguments left
 * after the program's path.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace harrow {
namespace {

TEST(SplitCommandLine, FollowsTheCRuntimeRules) {
    struct Case {
        const wchar_t* line;
        std::vector<std::string> args;  // after the program's own path
    };
    // Backslashes are special only before a quote: a\\"b c" gives a\b c, as the pair becomes one
    // backslash and the quote opens a quoted part. In the row ending in "x y", the x still belongs
    // to the program's path, so only y remains.
    const Case cases[] = {
        {L"setup.exe", {}},
        {L"\"C:\\Program Files\\ui.exe\" --installer C:\\s.exe", {"--installer", "C:\\s.exe"}},
        {L"ui.exe  \t a   b ", {"a", "b"}},
        {L"ui.exe \"a b\" c", {"a b", "c"}},
        {L"ui.exe \"\" x", {"", "x"}},
        {L"ui.exe a\\\\b c\\", {"a\\\\b", "c\\"}},
        {L"ui.exe a\\\"b", {"a\"b"}},
        {L"ui.exe a\\\\\"b c\"", {"a\\b c"}},
        {L"ui.exe \"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
        {L"ui.exe \"a\"\"b\" c", {"a\"b", "c"}},
        {L"ui.exe ab\"c d\"e", {"abc de"}},
        {L"\"C:\\a b\\ui.exe\"x y", {"y"}},
        {L"ui.exe \"unterminated arg", {"unterminated arg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wide_to_utf8(c.line));
        auto args = split_command_line(c.line);
        std::vector<std::string> texts;
        for (const auto& a : args) texts.push_back(path_to_utf8(OsPath(a)));
        EXPECT_EQ(texts, c.args);
    }
}

}  // namespace
}  // namespace harrow
