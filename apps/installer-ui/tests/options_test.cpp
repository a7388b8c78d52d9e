/*
 * Checks how launch arguments become options, how these are validated, and how they reach the page
 * as JSON in a boot script. Parsing and checking are separate stages: parsing reports malformed
 * arguments, and checking then decides whether the options are enough to start with. The remaining
 * tests cover the helpers around this: the logo as a data URL, Base64, the names of the web data
 * folders and the lexical path operations. Where paths are involved, the expectations depend on
 * the native path style.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/path_rules.h"
#include "options/installer_settings.h"
#include "page_assets.h"
#include "test_support.h"

namespace harrow {
namespace {

using test::native_args;

// One argument list and the exact error it must give.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;  // empty: parsing succeeds
};

// Arguments are read as pairs from the left, and a missing value is noticed before the name is
// judged: "--quiet" alone lacks a value, while "--quiet 1" is unknown. That is why the joined form
// is followed by a spare "x"; without it the error would be about the missing value.
TEST(ParseLaunchOptions, FailuresNameTheFirstBadArgument) {
    const ParseCase cases[] = {
        {"name last", {"--installer"}, "missing value for --installer"},
        {"unknown name last", {"--quiet"}, "missing value for --quiet"},
        {"unknown name with value", {"--quiet", "1"}, "unknown argument: --quiet"},
        {"joined form", {"--installer=C:\\setup.exe", "x"}, "unknown argument: --installer=C:\\setup.exe"},
        {"case matters", {"--Installer", "x"}, "unknown argument: --Installer"},
        {"first failure wins", {"--bogus", "1", "--installer"}, "unknown argument: --bogus"},
        {"value then dangling name", {"--version", "1", "--language"}, "missing value for --language"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_launch_options(native_args(c.args));
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.error);
    }
}

// The word after a name is its value even if it looks like a name itself, so "--version" swallows
// "--installer" and no installer path is set. An empty string also counts as a value, and a
// repeated name overwrites the earlier one.
TEST(ParseLaunchOptions, ValuesAreTakenVerbatimAndTheLastOneCounts) {
    auto args = native_args({"--version", "--installer", "--install-dir", " D:\\Games ", "--install-dir",
                             "E:\\Apps", "--resource-dir", "", "--language", "2052", "--fresh-install", "0"});
    auto parsed = parse_launch_options(args);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->version, "--installer");
    EXPECT_FALSE(parsed->installerPath);
    EXPECT_EQ(parsed->installDir, "E:\\Apps");
    EXPECT_EQ(parsed->resourceDir, "");
    EXPECT_EQ(parsed->language, Language::zhCn);
    EXPECT_FALSE(parsed->freshInstall);
}

// Neither option rejects an unexpected value. Fresh install stays on unless the value is exactly
// "0", so "00" and "false" leave it on; the language stays English unless it is exactly "2052", so
// a leading blank is enough to miss it.
TEST(ParseLaunchOptions, OnlyTheExactValuesSwitchFreshInstallAndLanguage) {
    struct Case {
        const char* value;
        bool fresh;
    };
    for (auto c : {Case{"0", false}, Case{"false", true}, Case{"00", true}, Case{"", true}, Case{"1", true}}) {
        SCOPED_TRACE(c.value);
        auto parsed = parse_launch_options(native_args({"--fresh-install", c.value}));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->freshInstall, c.fresh);
    }
    struct LanguageCase {
        const char* value;
        Language language;
    };
    for (auto c : {LanguageCase{"2052", Language::zhCn}, LanguageCase{"1033", Language::en},
                   LanguageCase{"zhCn", Language::en}, LanguageCase{"zh-CN", Language::en},
                   LanguageCase{" 2052", Language::en}}) {
        SCOPED_TRACE(c.value);
        auto parsed = parse_launch_options(native_args({"--language", c.value}));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->language, c.language);
    }
}

// Both names write the same path, but only "--uninstaller" sets the flag and "--installer" does
// not clear it. Swapping the order therefore changes the path and leaves the mode alone.
TEST(ParseLaunchOptions, UninstallStaysOnOnceSetAndTheLastPathCounts) {
    auto parsed = parse_launch_options(native_args({"--uninstaller", "A", "--installer", "B"}));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->uninstall);
    EXPECT_EQ(*parsed->installerPath, utf8_to_path("B"));
    parsed = parse_launch_options(native_args({"--installer", "B", "--uninstaller", "A"}));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->uninstall);
    EXPECT_EQ(*parsed->installerPath, utf8_to_path("A"));
}

// An empty command line is well formed, so the complaint comes from the check. The callback claims
// that every file exists, which shows that the absent path is found without asking it.
TEST(ParseLaunchOptions, NoArgumentsParseButFailTheChecks) {
    auto parsed = parse_launch_options({});
    ASSERT_TRUE(parsed);
    auto checked = check_launch_options(*parsed, [](const OsPath&) { return true; });
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "missing --installer");
}

// The options start with all the faults at once and are repaired one at a time, so each message
// shows which check comes next: path given, file present, then uninstall directory.
TEST(CheckLaunchOptions, ChecksRunInOrder) {
    auto exists = [](const OsPath&) { return true; };
    auto missing = [](const OsPath&) { return false; };
    LaunchOptions options;
    options.uninstall = true;
    EXPECT_EQ(check_launch_options(options, exists).error(), "missing --installer");
    options.installerPath = utf8_to_path("setup");
    EXPECT_EQ(check_launch_options(options, missing).error(), "installer executable does not exist");
    EXPECT_EQ(check_launch_options(options, exists).error(),
              "The uninstaller did not receive a valid installation directory");
    // The install directory is still empty here; it is required for an uninstall only.
    options.uninstall = false;
    EXPECT_TRUE(check_launch_options(options, exists));
}

// The check looks at the text alone: a directory that does not exist is accepted. A root is
// refused, as are relative paths, including the drive-relative "C:Games", and paths holding a
// quote, a line break or a null character.
TEST(CheckUninstallDirectory, NeedsAnAbsoluteNonRootPathWithoutBreakingCharacters) {
    const bool windows = native_path_style() == PathStyle::Windows;
    struct Case {
        std::string text;
        bool accepted;
    };
    // The cases with a null character give their length explicitly, 10 and 8 bytes. Built from the
    // bare literal, the string would end at the null and become an ordinary valid path.
    std::vector<Case> cases = windows ? std::vector<Case>{
        {"C:\\Games\\Harrow", true},
        {"C:\\Does\\Not\\Exist", true},
        {"\\\\server\\share\\apps", true},
        {"C:\\", false},
        {"", false},
        {"Games\\Harrow", false},
        {"C:Games", false},
        {"C:\\Games\\\"Harrow", false},
        {"C:\\Games\nX", false},
        {"C:\\Games\rX", false},
        {std::string("C:\\Games\0X", 10), false},
    } : std::vector<Case>{
        {"/opt/harrow", true},
        {"/does/not/exist", true},
        {"/", false},
        {"", false},
        {"opt/harrow", false},
        {"/opt/\"harrow", false},
        {"/opt/har\nrow", false},
        {"/opt/har\rrow", false},
        {std::string("/opt/x\0y", 8), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto checked = check_uninstall_directory(c.text);
        EXPECT_EQ(checked.has_value(), c.accepted);
        if (!checked) {
            EXPECT_EQ(checked.error(), "The uninstaller did not receive a valid installation directory");
        }
    }
}

TEST(InstallerSettings, JsonKeepsTheMemberOrderAndEscapesMinimally) {
    LaunchOptions options;
    options.installerPath = utf8_to_path("setup");
    auto json = settings_json(build_settings(options, "data:x"));
    ASSERT_TRUE(json);
    EXPECT_EQ(*json,
              R"({"version":"","installDir":"","resourceDir":"","freshInstall":true,"language":"en",)"
              R"("logoDataUrl":"data:x","uninstall":false})");

    options.version = "2.0 \"beta\"";
    options.installDir = "C:\\Games/Harrow\x0b\t\xe2\x80\xa8\x7f";
    options.language = Language::zhCn;
    options.freshInstall = false;
    options.uninstall = true;
    json = settings_json(build_settings(options, "u"));
    ASSERT_TRUE(json);
    EXPECT_EQ(*json, "{\"version\":\"2.0 \\\"beta\\\"\",\"installDir\":\"C:\\\\Games/Harrow\\u000b\\t\xe2\x80\xa8\x7f\","
                     "\"resourceDir\":\"\",\"freshInstall\":false,\"language\":\"zhCn\",\"logoDataUrl\":\"u\","
                     "\"uninstall\":true}");
    // The JSON is pasted unquoted as a script expression and assigned to a property of the page's
    // window.
    EXPECT_EQ(boot_script("{}"), "window.__CORVANE_INSTALLER__ = {};");
}

TEST(LogoDataUrl, IsTheBuiltInPngInBase64) {
    auto png = assets::logo_png();
    // A PNG begins with a signature of 8 bytes, whose letters follow one non-text byte; hence the
    // comparison from index 1.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto url = logo_data_url();
    const std::string prefix = "data:image/png;base64,";
    EXPECT_EQ(url.substr(0, prefix.size()), prefix);
    // Base64 writes 4 characters for each started group of 3 bytes: 10 bytes give (10 + 2) / 3 * 4
    // = 16.
    EXPECT_EQ(url.size(), prefix.size() + (png.size() + 2) / 3 * 4);
    EXPECT_EQ(url.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=", prefix.size()),
              std::string::npos);
}

// The lengths run through all three remainders modulo 3. The last two inputs reach the characters
// '/' and '+' and bytes above 0x7f, which must not be treated as negative. The one ending in a
// null byte needs its explicit length of 3.
TEST(Base64, PadsToWholeQuads) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {std::string("\xff\xfe\x00", 3), "//4A"}, {"\xfb\xff", "+/8="},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out);
}

// The process id ends the folder name, so two processes running at once do not share a folder.
TEST(WebDataFolder, IsPerProcessUnderCorvaneInstallerUi) {
    const char* expected = native_path_style() == PathStyle::Windows ? "base\\Corvane\\InstallerUI\\WebView2-4242"
                                                                      : "base/Corvane/InstallerUI/WebView2-4242";
    EXPECT_EQ(web_data_folder(utf8_to_path("base"), 4242), utf8_to_path(expected));
}

// Accepts nothing but the exact prefix and a plain decimal number without sign, blank or leading
// zero. The upper limit is 4294967295, the largest 32-bit value; one more is refused, also where
// unsigned long is wider than that.
TEST(WebDataFolder, ProcessIdIsReadOnlyFromOurOwnFolderNames) {
    const std::pair<const char*, std::optional<unsigned long>> cases[] = {
        {"WebView2-4242", 4242},
        {"WebView2-0", 0},
        {"WebView2-4294967295", 4294967295ul},
        {"WebView2-4294967296", std::nullopt},
        {"WebView2-", std::nullopt},
        {"WebView2-042", std::nullopt},
        {"WebView2-+42", std::nullopt},
        {"WebView2-42 ", std::nullopt},
        {"WebView2-4x", std::nullopt},
        {"webview2-42", std::nullopt},
        {"EBWebView", std::nullopt},
        {"WebView2-99999999999999999999", std::nullopt},
    };
    for (const auto& [name, pid] : cases) EXPECT_EQ(web_data_folder_process_id(name), pid) << name;
}

// These operations work on the text and never look at the disk. Joining adds no second separator
// after a root and none after an empty path. The parent of a root is the root itself, a single
// name has an empty parent, and a trailing separator is ignored, so "/a/b/" gives "/a", where
// std::filesystem::path would give "/a/b".
TEST(OsPath, JoinsAndTakesTheLexicalParent) {
    const bool windows = native_path_style() == PathStyle::Windows;
    auto p = [](const char* text) { return utf8_to_path(text); };
    EXPECT_EQ(p("a") / p("b"), p(windows ? "a\\b" : "a/b"));
    EXPECT_EQ(p(windows ? "C:\\" : "/") / p("b"), p(windows ? "C:\\b" : "/b"));
    EXPECT_EQ(OsPath() / p("b"), p("b"));
    struct Case {
        const char* path;
        const char* parent;
    };
    const std::vector<Case> cases = windows ? std::vector<Case>{
        {"C:\\a\\b", "C:\\a"}, {"C:\\a", "C:\\"}, {"C:\\", "C:\\"}, {"C:\\a\\b\\", "C:\\a"},
        {"C:/a/b", "C:/a"}, {"a", ""}, {"\\\\server\\share\\x", "\\\\server\\share"},
    } : std::vector<Case>{
        {"/a/b", "/a"}, {"/a", "/"}, {"/", "/"}, {"/a/b/", "/a"}, {"//a", "/"}, {"a", ""}, {"a/b", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(p(c.path).parent_path(), p(c.parent));
    }
}

}  // namespace
}  // namespace harrow
