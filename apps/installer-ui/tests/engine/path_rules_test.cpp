/*
 * Fixes the rules for path text under two styles, Windows and POSIX. The style is an argument, so
 * both sets of rules are tested on whichever platform runs the tests. Paths are treated as text:
 * ".." is not resolved, and C:\Games\.. has the parent C:\Games. Most tests loop over a table of
 * inputs and expected answers, while the ancestor test takes its expectation from parent_path,
 * which ties those two functions together.
 */
#include <gtest/gtest.h>

#include "common/path_rules.h"

namespace harrow {
namespace {

// One text judged under both styles; windows and posix are the expected answers. No row is
// absolute under both.
struct AbsoluteCase {
    const char* text;
    bool windows;
    bool posix;
};

TEST(PathRules, AbsolutePaths) {
    // A drive path needs an ASCII letter, a colon and a separator of either kind. A network path
    // needs two leading backslashes, a server and a share, neither of them empty.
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
        // Names the failing row, because the same expectations serve the whole table.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_absolute_path(c.text, PathStyle::Windows), c.windows);
        EXPECT_EQ(is_absolute_path(c.text, PathStyle::Posix), c.posix);
    }
}

// An empty parent means the walk upwards ends here: the text is a root, a single relative name or
// empty.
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
    // A backslash does not separate names here, so C:\Games is one relative name without a parent.
    // A run of slashes alone is still the root.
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

// The walk up to the nearest existing folder takes all parents from one pass; they must be exactly
// the ones that parent_path gives step by step.
TEST(PathRules, AncestorLengthsFollowParentPath) {
    const std::pair<const char*, PathStyle> cases[] = {
        {"C:\\Games\\Harrow", PathStyle::Windows},
        {"C:\\Games\\\\Harrow\\\\", PathStyle::Windows},
        {"C:\\Games\\.\\Harrow\\.", PathStyle::Windows},
        {"c:/a/b/../c", PathStyle::Windows},
        {"C:\\", PathStyle::Windows},
        {"C:a\\b", PathStyle::Windows},
        {"\\\\server\\share\\dir\\sub", PathStyle::Windows},
        {"\\\\?\\C:\\x\\.\\y", PathStyle::Windows},
        {"\\\\?\\UNC\\server\\share\\x", PathStyle::Windows},
        {"\\\\.\\COM1\\x", PathStyle::Windows},
        {"\\Games\\Harrow", PathStyle::Windows},
        {"Games\\Harrow", PathStyle::Windows},
        {"", PathStyle::Windows},
        {"/opt//harrow/./data/", PathStyle::Posix},
        {"/", PathStyle::Posix},
        {"opt/harrow", PathStyle::Posix},
        {"C:\\Games", PathStyle::Posix},
    };
    for (const auto& [text, style] : cases) {
        SCOPED_TRACE(text);
        std::vector<std::size_t> stepwise;
        // Starts with the text itself and follows parent_path until it gives nothing.
        // C:\Games\Harrow gives 15, 8 and 3, the lengths of the path, C:\Games and C:\. Empty text
        // still gives one entry, 0. Lengths are enough to name the ancestors because each parent
        // is a leading part of the text.
        for (std::optional<std::string> at{text}; at; at = parent_path(*at, style)) stepwise.push_back(at->size());
        EXPECT_EQ(ancestor_lengths(text, style), stepwise);
    }
}

TEST(PathRules, BackslashForms) {
    // Slashes are turned and nothing else: the trailing separator stays, which comparison_form
    // would drop. Under POSIX the text is unchanged, because there a backslash is an ordinary name
    // character.
    EXPECT_EQ(backslash_form("C:/Games\\Harrow/", PathStyle::Windows), "C:\\Games\\Harrow\\");
    EXPECT_EQ(backslash_form("//server/share", PathStyle::Windows), "\\\\server\\share");
    EXPECT_EQ(backslash_form("/opt/a\\b", PathStyle::Posix), "/opt/a\\b");
}

TEST(PathRules, CharactersWindowsForbidsInNames) {
    struct Case {
        const char* text;
        bool forbidden;
    };
    const Case cases[] = {
        {"C:\\Games\\Harrow", false},
        {"C:\\Ga<mes", true},
        {"C:\\Ga>mes", true},
        {"C:\\Ga|mes", true},
        {"C:\\Games?", true},
        {"C:\\Ga*", true},
        {"C:\\Ga\tmes", true},
        {"C:\\Ga\x1Fmes", true},
        {"C:\\Ga\x7Fmes", false},     // DEL is a legal name character
        {"\\\\?\\C:\\Games", false},  // the verbatim prefix's own '?'
        {"\\\\?\\C:\\Games?", true},
        {"\\\\.\\?\\x", true},
        {"D:\\Spiele\\Ärger 目录", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(has_forbidden_name_character(c.text, PathStyle::Windows), c.forbidden);
        // The same texts must pass under POSIX, where none of these characters is forbidden.
        EXPECT_FALSE(has_forbidden_name_character(c.text, PathStyle::Posix));
    }
}

// Names that would reach the disk as another name. "." and ".." are steps that stay textual.
TEST(PathRules, NamesWindowsWouldChange) {
    struct Case {
        const char* text;
        bool changes;
    };
    const Case cases[] = {
        {"C:\\Games\\Harrow", false},
        {"C:\\", false},
        {"C:/Games/Harrow/", false},
        {"C:\\.config\\a.b\\x y", false},
        {"C:\\Games \\Harrow", true},  // Windows drops the space: C:\Games\Harrow
        {"C:\\Games\\Harrow ", true},
        {"C:\\Games.\\Harrow", true},
        {"C:\\Games\\Harrow.\\", true},  // a trailing separator does not save the name
        {"C:/Games./Harrow", true},
        {"C:\\Games\\...\\x", true},
        {"C:\\Games\\. \\x", true},
        {"C:\\Games\\.\\Harrow", false},
        {"C:\\Games\\..\\Harrow", false},
        {"C:\\x\\..", false},
        {"C:\\Apps\\Har:row", true},  // NSIS drops the colon: C:\Apps\Harrow
        {"C:\\Apps\\Harrow:", true},
        {"C:\\Apps\\Harrow:stream", true},
        {"C::\\x", true},
        {"\\\\?\\C:\\Games", false},
        {"\\\\?\\C:", false},
        {"\\\\?\\C:\\Ga:mes", true},
        {"\\\\?\\C:Games", true},  // not a drive prefix: nothing separates it from the name
        {"\\\\?\\C:\\Games \\x", true},
        {"\\\\?\\C:\\Games\\..\\x", false},
        {"\\\\?\\UNC\\server\\share\\x", false},
        {"\\\\?\\UNC\\server:445\\share", true},
        {"\\\\?\\Volume{0b1c}\\x", false},
        {"\\\\.\\C:\\Games", false},
        {"\\\\.\\C:\\Games.", true},
        {"\\\\server\\share\\Harrow", false},
        {"\\\\server\\share \\Harrow", true},
        {"\\\\server\\share\\Har:row", true},
        {"D:\\Spiele\\Ärger 目录\\x", false},
        {"D:\\目录\xE3\x80\x82", false},  // an ideographic full stop is an ordinary character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(has_name_windows_changes(c.text, PathStyle::Windows), c.changes);
        EXPECT_FALSE(has_name_windows_changes(c.text, PathStyle::Posix));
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
