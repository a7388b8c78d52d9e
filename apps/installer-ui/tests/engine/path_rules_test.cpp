#include <gtest/gtest.h>

#include "common/path_rules.h"

namespace harrow {
namespace {

struct AbsoluteCase {
    const char* text;
    bool windows;
    bool posix;
};

TEST(PathRules, AbsolutePaths) {
    const AbsoluteCase cases[] = {
        {"C:\\Games", true, false},
        {"c:/Games", true, false},
        {"C:\\", true, false},
        {"C:", false, false},       // drive without a root
        {"D:games", false, false},  // drive-relative
        {"\\Games", false, false},  // rooted on the current drive
        {"/usr/games", false, true},
        {"Games\\Harrow", false, false},
        {"", false, false},
        {"\\\\server\\share", true, false},
        {"\\\\server\\share\\dir", true, false},
        {"\\\\server/share", true, false},
        {"\\\\server", false, false},  // no share
        {"\\\\server\\", false, false},
        {"\\\\\\share", false, false},  // no server
        {"\\\\.\\COM1", true, false},
        {"\\\\?\\C:\\Games", true, false},
        {"\\\\?\\UNC\\server\\share", true, false},
        {"\\\\?\\", true, false},
        {"//server/share", false, true},  // UNC needs backslashes; POSIX sees a rooted path
        {"1:\\x", false, false},
        {"ä:\\x", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_absolute_path(c.text, PathStyle::Windows), c.windows);
        EXPECT_EQ(is_absolute_path(c.text, PathStyle::Posix), c.posix);
    }
}

struct ParentCase {
    const char* text;
    std::optional<std::string> parent;
};

TEST(PathRules, WindowsParents) {
    const ParentCase cases[] = {
        {"C:\\", std::nullopt},
        {"C:/", std::nullopt},
        {"C:\\.", std::nullopt},
        {"C:\\Games", "C:\\"},
        {"C:\\Games\\", "C:\\"},
        {"C:\\Games\\Harrow", "C:\\Games"},
        {"C:\\Games\\\\Harrow\\\\", "C:\\Games"},
        {"C:\\Games\\.\\Harrow", "C:\\Games"},
        {"C:\\Games\\..", "C:\\Games"},
        {"c:/a/b", "c:/a"},
        {"\\\\server\\share", std::nullopt},
        {"\\\\server\\share\\", std::nullopt},
        {"\\\\server\\share\\dir", "\\\\server\\share\\"},
        {"\\\\?\\C:\\", std::nullopt},
        {"\\\\?\\C:\\x", "\\\\?\\C:\\"},
        {"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share\\"},
        {"\\\\.\\COM1", std::nullopt},
        {"", std::nullopt},
        {"Games", std::nullopt},
        {"Games\\Harrow", "Games"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parent_path(c.text, PathStyle::Windows), c.parent);
    }
}

TEST(PathRules, PosixParents) {
    const ParentCase cases[] = {
        {"/", std::nullopt},  {"//", std::nullopt},    {"/opt", "/"},
        {"/opt/", "/"},       {"/opt/harrow", "/opt"}, {"/opt//harrow/", "/opt"},
        {"/opt/./x", "/opt"}, {"", std::nullopt},      {"C:\\Games", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parent_path(c.text, PathStyle::Posix), c.parent);
    }
}

TEST(PathRules, ComparisonForms) {
    struct Case {
        const char* text;
        PathStyle style;
        const char* form;
    };
    const Case cases[] = {
        {"C:\\Games", PathStyle::Windows, "c:\\games"},
        {"c:/GAMES/data/", PathStyle::Windows, "c:\\games\\data"},
        {"C:\\", PathStyle::Windows, "c:"},
        {"C:\\Games\\/\\", PathStyle::Windows, "c:\\games"},
        {"D:\\ÄÖÜ\\ΣΑΣ", PathStyle::Windows, "d:\\äöü\\σασ"},
        {"D:\\İ", PathStyle::Windows, "d:\\i\xCC\x87"},            // full mapping: two code points
        {"D:\\Ｇａｍｅｓ", PathStyle::Windows, "d:\\ｇａｍｅｓ"},  // full-width letters
        {"D:\\\xFF\\A", PathStyle::Windows, "d:\\\xFF\\a"},        // invalid UTF-8 kept
        {"/Opt/Games//", PathStyle::Posix, "/Opt/Games"},
        {"/", PathStyle::Posix, ""},
        {"/a\\B", PathStyle::Posix, "/a\\B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(comparison_form(c.text, c.style), c.form);
    }
}

}  // namespace
}  // namespace harrow
