/*
 * Covers the text exchanged with the installation core in both directions. Coming back are status
 * bytes, which are decoded, trimmed and read as a progress number; going out are directories and
 * options, which are normalised, checked and turned into command-line arguments. Each stage is
 * tested on its own with literal input, so a failure points to one stage. Expected error messages
 * and argument lists are compared in full, so changing their wording or order means changing the
 * tests.
 */
#include <gtest/gtest.h>

#include "engine/core_arguments.h"
#include "engine/normalised_request.h"
#include "engine/status_file.h"
#include "engine/text.h"

namespace harrow {
namespace {

using namespace std::string_literals;

TEST(StatusFile, DecodesBytes) {
    struct Case {
        const char* name;
        // A std::string, because the UTF-16 rows contain zero bytes; the s suffix keeps them,
        // where a plain literal would end at the first.
        std::string bytes;
        std::optional<std::string> text;  // nothing: a read failure
    };
    // Only the mark FF FE selects UTF-16, low byte first. The pair D83D DE00 becomes U+1F600, four
    // bytes in UTF-8. C0 B5 is an overlong form of the digit 5 and must fail, not be read as 5.
    // The literals are split because an escape such as \xFE would otherwise take in a following
    // hex digit, and \0 a following 7.
    const Case cases[] = {
        {"utf-8", "57", "57"},
        {"utf-8 mark stays",
         "\xEF\xBB\xBF"
         "57",
         "\xEF\xBB\xBF"
         "57"},
        {"utf-16 with mark",
         "\xFF\xFE"
         "5\0"
         "7\0"s,
         "57"},
        {"utf-16 without mark is utf-8",
         "5\0"
         "7\0"s,
         "5\0"
         "7\0"s},
        {"bare mark", "\xFF\xFE", ""},
        {"utf-16 odd length",
         "\xFF\xFE"
         "5\0"
         "7"s,
         std::nullopt},
        {"utf-16 lone high surrogate",
         "\xFF\xFE"
         "\x3D\xD8"
         "5\0"s,
         std::nullopt},
        {"utf-16 lone low surrogate",
         "\xFF\xFE"
         "\x00\xDC"s,
         std::nullopt},
        {"utf-16 pair",
         "\xFF\xFE"
         "\x3D\xD8\x00\xDE"s,
         "\xF0\x9F\x98\x80"},
        {"invalid utf-8", "5\xC3", std::nullopt},
        {"overlong utf-8", "\xC0\xB5", std::nullopt},
        {"utf-8 surrogate", "\xED\xA0\x80", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_status_bytes(c.bytes);
        // Stops the test on a mismatch, since the comparison below dereferences decoded whenever
        // text is expected.
        ASSERT_EQ(decoded.has_value(), c.text.has_value()) << (decoded ? *decoded : decoded.error());
        if (c.text) {
            EXPECT_EQ(*decoded, *c.text);
        }
    }
    // One byte after the mark cannot fill a 16-bit unit, so a file caught half written is reported
    // as incomplete.
    EXPECT_EQ(decode_status_bytes("\xFF\xFE"
                                  "5"s)
                  .error(),
              "Incomplete uninstaller status");
}

TEST(StatusFile, ParsesProgressNumbers) {
    struct Case {
        const char* content;
        std::optional<int> number;
    };
    // One plus sign and leading zeros are accepted, and the range is 0 to 255, not 0 to 100. "-0"
    // fails on its sign although its value would fit, and the twenty-digit number must fail
    // instead of wrapping.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"007", 7},
        {"255", 255},
        {"256", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"4 2", std::nullopt},
        {"42%", std::nullopt},
        {"++1", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"\xEF\xBC\x95", std::nullopt},  // full-width 5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        auto parsed = parse_progress_number(c.content);
        EXPECT_EQ(parsed.has_value(), c.number.has_value());
        // The expectation above does not stop the test, so both sides are checked before either is
        // dereferenced.
        if (parsed && c.number) {
            EXPECT_EQ(*parsed, *c.number);
        }
    }
}

TEST(Text, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim_white_space(" \t42\r\n"), "42");
    EXPECT_EQ(trim_white_space("\xC2\xA0"
                               "a b"
                               "\xE3\x80\x80"),
              "a b");                                               // U+00A0 and U+3000
    EXPECT_EQ(trim_white_space("\xE2\x80\xA8x\xC2\x85"), "x");      // U+2028 and U+0085
    EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // U+200B is not white space
    // A0 is white space only as the second byte of C2 A0, so trimming has to work on whole
    // characters, not on bytes.
    EXPECT_EQ(trim_white_space("x\xA0"), "x\xA0");                  // a stray byte is kept
    EXPECT_EQ(trim_white_space("   "), "");
}

TEST(NormalisedRequest, TrimsAndTurnsSlashesOnceForEveryStep) {
    InstallRequest request{" C:/Games\\Harrow/ \n", "\u3000//server/share/data\t", true, false};
    // The Windows style also turns the slashes, while POSIX only trims. A trailing separator
    // survives both, and the two flags pass through unchanged.
    EXPECT_EQ(normalise_request(request, PathStyle::Windows),
              (NormalisedRequest{"C:\\Games\\Harrow\\", "\\\\server\\share\\data", true, false}));
    EXPECT_EQ(normalise_request(request, PathStyle::Posix),
              (NormalisedRequest{"C:/Games\\Harrow/", "//server/share/data", true, false}));
    // The uninstallation's directory was accepted at start-up as it stands: no trimming.
    EXPECT_EQ(normalise_uninstall_directory("C:/Games/Harrow ", PathStyle::Windows), "C:\\Games\\Harrow ");
    EXPECT_EQ(normalise_uninstall_directory("/opt/harrow", PathStyle::Posix), "/opt/harrow");
}

TEST(CoreArguments, Install) {
    NormalisedRequest request{"C:\\Games\\Harrow", "D:\\Data", true, true};
    // The quotes belong to the argument strings themselves, so whatever joins them into a command
    // line must not add a second pair.
    std::vector<std::string> expected{"/S", "/INSTALL_DIR=\"C:\\Games\\Harrow\"", "/RESOURCE_DIR=\"D:\\Data\"",
                                      "/STATUS_FILE=\"C:\\Temp\\s.status\"", "/NO_RUN_AFTER_INSTALL"};
    EXPECT_EQ(build_install_arguments(request, "C:\\Temp\\s.status"), expected);
    // Turning the shortcut off adds a switch at the end; turning it on adds nothing.
    request.desktopShortcut = false;
    expected.push_back("/NO_DESKTOP_SHORTCUT");
    EXPECT_EQ(build_install_arguments(request, "C:\\Temp\\s.status"), expected);
}

TEST(CoreArguments, Uninstall) {
    // NSIS takes everything after _?= as the directory, so it has to come last and stay unquoted
    // even with a space in the path. /DELETE_APP_DATA therefore goes in before it.
    EXPECT_EQ(
        build_uninstall_arguments("T:\\u.status", false, "C:\\Program Files\\Harrow"),
        (std::vector<std::string>{"/S", "/UI_CHILD", "/STATUS_FILE=\"T:\\u.status\"", "_?=C:\\Program Files\\Harrow"}));
    EXPECT_EQ(
        build_uninstall_arguments("T:\\u.status", true, "C:\\H"),
        (std::vector<std::string>{"/S", "/UI_CHILD", "/STATUS_FILE=\"T:\\u.status\"", "/DELETE_APP_DATA", "_?=C:\\H"}));
}

TEST(CoreArguments, RefusesValuesThatWouldBreakTheCommandLine) {
    struct Case {
        std::string value;
        const char* message;  // nothing: accepted
    };
    // A quote inside a value would end the quoted argument early: in the third row the text after
    // it would become an /INSTALL_DIR switch of its own. " /D=" and " _?=" are refused only with
    // the leading space.
    const Case cases[] = {
        {"C:\\Data with spaces\\", nullptr},
        {"C:\\x/D=y\\_?=z", nullptr},  // without the space NSIS does not see a switch
        {"C:\\x\" /INSTALL_DIR=\"C:\\evil",
         "The resource directory contains a double quote and cannot be passed to the installation core"},
        {"C:\\x\0y"s, "The resource directory contains a NUL character and cannot be passed to the installation core"},
        {"C:\\Games /D=x\\Harrow",
         "The resource directory contains ' /D=' and cannot be passed to the installation core"},
        {"C:\\Games _?=x", "The resource directory contains ' _?=' and cannot be passed to the installation core"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The first argument is the name that appears in the error message.
        auto checked = check_argument_value("resource directory", c.value);
        if (c.message) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), c.message);
        } else {
            EXPECT_TRUE(checked);
        }
    }
}

}  // namespace
}  // namespace harrow
