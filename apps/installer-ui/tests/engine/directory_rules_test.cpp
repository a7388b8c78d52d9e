/*
 * Runs the directory rules against an in-memory file system, so drives, links and short names can
 * be set up without a real disk. FakeLookup answers what the rules ask: the resolved path, the
 * kind of entry and its identity, the last two from one map. The table test passes each row
 * through the front end's validation and the setup's check and compares both with the row's
 * verdicts; the other tests fix identity, length limits and reserved names on chosen paths.
 */
#include <gtest/gtest.h>

#include <map>

#include "common/path_rules.h"
#include "directory_cases.h"
#include "engine/directory_rules.h"
#include "engine/normalised_request.h"
#include "engine/text.h"
#include "engine/validation.h"
#include "fake_system.h"

namespace harrow {
namespace {

// The table's file system: C:\ and C:\T exist, C:\T\file is a file, no other drive exists. Paths
// resolve as GetFullPathNameW resolves them; `aliases` give another name the identity of a folder
// (a short name, a link).
class FakeLookup final : public DirectoryLookup {
public:
    // Keys have the form key() produces: lower case, with no trailing separator except on a root
    // such as c:\. A key written otherwise would not be found.
    std::map<std::string, EntryKind> entries{
        {"c:\\", EntryKind::Directory}, {"c:\\t", EntryKind::Directory}, {"c:\\t\\file", EntryKind::Other}};
    std::map<std::string, std::string> aliases;

    std::optional<std::string> full_path(std::string_view path) override {
        std::string text = backslash_form(path, PathStyle::Windows);
        std::string head;
        std::size_t rest = 0;
        if (text.size() >= 3 && text[1] == ':' && text[2] == '\\') {
            head = text.substr(0, 3);
            rest = 3;
        } else if (text.starts_with("\\\\")) {
            std::size_t server = text.find('\\', 2);
            if (server == std::string::npos) return std::nullopt;
            std::size_t share = text.find('\\', server + 1);
            head = text.substr(0, share) + "\\";
            rest = share == std::string::npos ? text.size() : share + 1;
        } else {
            return std::nullopt;  // relative forms never reach the lookup in these tests
        }
        std::vector<std::string> parts;
        for (std::size_t i = rest; i <= text.size();) {
            std::size_t end = std::min(text.find('\\', i), text.size());
            std::string name = text.substr(i, end - i);
            if (name == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!name.empty() && name != ".") {
                while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
                parts.push_back(name);
            }
            i = end + 1;
        }
        std::string full = head;
        for (std::size_t i = 0; i < parts.size(); ++i) full += (i ? "\\" : "") + parts[i];
        return full;
    }
    EntryKind kind(std::string_view path) override {
        auto found = entries.find(key(path));
        return found == entries.end() ? EntryKind::Missing : found->second;
    }
    std::optional<FileIdentity> identity(std::string_view path) override {
        std::string k = key(path);
        if (auto alias = aliases.find(k); alias != aliases.end()) k = alias->second;
        auto found = entries.find(k);
        if (found == entries.end()) return std::nullopt;
        return FileIdentity{7, static_cast<std::uint64_t>(std::distance(entries.begin(), found)) + 1};
    }

private:
    static std::string key(std::string_view path) {
        std::string form = comparison_form(path, PathStyle::Windows);
        // A root can arrive here as c:, which would miss the key c:\.
        return form.ends_with(':') ? form + "\\" : form;
    }
};

std::string verdict(const std::expected<CheckedDirectories, DirectoryRefusal>& checked) {
    if (checked) return "ok";
    return std::string(checked.error().field == DirectoryField::Install ? "install " : "resource ") +
           checked.error().rule;
}

TEST(DirectoryTable, FrontEndAndSetupRules) {
    const auto cases = testing::read_directory_cases(HARROW_DIRECTORY_CASES);
    // An unreadable table comes back as an empty list, and the loop would then pass without
    // checking anything.
    ASSERT_FALSE(cases.empty());
    const DirectoryLimits limits = limits_for(".harrow-previous\\Harrow Launcher.exe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The front end, on the fake system: creation fails where the table's fixture says it would.
        NormalisedRequest request =
            normalise_request(InstallRequest{c.install, c.resource, true, false}, PathStyle::Windows);
        // A new system for each row, so a createFailure set for one cannot carry over to the next.
        testing::FakeSystem system;
        if (request.resourceDir.starts_with("C:\\T\\file\\") || request.resourceDir.starts_with("Q:") ||
            request.resourceDir.starts_with("C:\\T\\Locked"))
            system.createFailure = "cannot create";
        auto refusal = validate_request(system, request, true, PathStyle::Windows);
        EXPECT_EQ(refusal ? refusal->field + " " + refusal->code : "ok", c.engine);

        // The setup's rules on the same trimmed texts; creating and writing is the plug-in's (Wine).
        FakeLookup lookup;
        auto checked = check_directories(lookup, request.installDir, request.resourceDir, limits);
        std::string expected = c.setup;
        // The fake lookup creates and writes nothing, so rows with these outcomes have to pass the
        // check here.
        if (expected == "fail" || expected == "-" || expected == "resource notWritable") expected = "ok";
        EXPECT_EQ(verdict(checked), expected);
        // Tests c.setup and not expected: rows rewritten to "ok" above do not have their recorded
        // columns compared.
        if (checked && c.setup == "ok") {
            EXPECT_EQ(checked->install, testing::expected_record(c.recordedInstall, c.install));
            EXPECT_EQ(checked->resource, testing::expected_record(c.recordedResource, c.resource));
        }
        if (!checked) {
            EXPECT_NE(checked.error().message.find(std::string(field_words(checked.error().field))), std::string::npos);
        }
    }
}

TEST(DirectoryRules, IdentityDecidesWhereTextDoesNot) {
    FakeLookup lookup;
    lookup.entries["c:\\program files"] = EntryKind::Directory;
    lookup.entries["c:\\program files\\harrow"] = EntryKind::Directory;
    lookup.aliases["c:\\progra~1"] = "c:\\program files";
    lookup.aliases["c:\\link"] = "c:\\program files\\harrow";
    // kind() does not follow aliases, so without entries of their own these two names would be
    // Missing there while identity() still found their targets.
    lookup.entries["c:\\progra~1"] = EntryKind::Directory;
    lookup.entries["c:\\link"] = EntryKind::Directory;
    const DirectoryLimits limits = limits_for("x\\y.exe");

    EXPECT_TRUE(same_directory(lookup, "C:\\PROGRA~1", "c:\\program files\\"));
    // C:\Old is not in entries, so there is no identity to compare and the resolved text has to
    // settle it.
    EXPECT_TRUE(same_directory(lookup, "C:\\Old\\x\\..\\Harrow", "c:\\old\\harrow"));
    EXPECT_TRUE(same_directory(lookup, "C:\\Old\\Dot.", "C:\\Old\\Dot"));
    EXPECT_TRUE(same_directory(lookup, "\\\\?\\C:\\Games\\Harrow", "C:\\Games\\Harrow"));
    EXPECT_FALSE(same_directory(lookup, "C:\\Games\\Harrow", "C:\\Games\\Harrow2"));

    // A data directory inside the installation under another name of one of its folders.
    auto linked = check_directories(lookup, "C:\\Program Files\\Harrow", "C:\\Link\\Data", limits);
    // C:\Link\Data does not exist and its text lies outside the installation. The match can only
    // come from its parent C:\Link, which shares the installation's identity.
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().rule, "insideInstall");
    EXPECT_EQ(linked.error().message,
              "The data directory C:\\Link\\Data cannot be used: it is the installation directory "
              "C:\\Program Files\\Harrow or lies inside it.");
    EXPECT_TRUE(check_directories(lookup, "C:\\Program Files\\Harrow", "C:\\Program Files\\Data", limits));
    // An update checks only the installation directory.
    EXPECT_EQ(check_directories(lookup, "C:\\Games\\Harrow", std::nullopt, limits)->install, "C:\\Games\\Harrow");
}

TEST(DirectoryRules, LimitsKeepEveryInstalledFileWritable) {
    // 259 characters for a file, 247 for a folder (room for an 8.3 name).
    DirectoryLimits limits = limits_for(".harrow-previous\\Harrow Launcher.exe");
    // The 36 is the length of the relative path and the 1 its separator, which leaves 222. The
    // folder .harrow-previous alone would allow 247 - 1 - 16 = 230, so the file sets the limit.
    EXPECT_EQ(limits.install, 259u - 1 - 36);
    EXPECT_EQ(limits.resource, 247u);
    EXPECT_EQ(limits_for(std::string(300, 'x')).install, 0u);
    // Here the folder decides: 41 characters and a separator leave 205, less than the 259 - 1 - 43
    // = 215 the file would allow.
    EXPECT_EQ(limits_for("a-very-long-folder-name-for-staging-files\\x").install, 247u - 42);

    // Counted as Windows counts them: 200 Chinese letters are 200 characters, not 600 bytes.
    FakeLookup lookup;
    std::string wide = "C:\\T\\";
    // Each round adds four letters and a separator, so the text ends at 5 + 40 * 5 = 205
    // characters, within the limit of 222, but at 5 + 40 * 13 = 525 bytes in UTF-8.
    for (int i = 0; i < 40; ++i) wide += "\u6e38\u620f\u6570\u636e\\";
    EXPECT_TRUE(check_directories(lookup, wide, std::nullopt, limits));
}

TEST(DirectoryRules, DeviceNamesAndPrefixes) {
    struct Case {
        const char* text;
        std::optional<DirectoryFault> fault;
    };
    const Case cases[] = {
        {"C:\\Data\\nul.txt", DirectoryFault::DeviceName},
        {"C:\\Data\\Com9", DirectoryFault::DeviceName},
        {"C:\\Data\\lpt1 .log", DirectoryFault::DeviceName},
        {"C:\\Data\\console", std::nullopt},
        {"C:\\Data\\COM10", std::nullopt},
        {"C:\\Data\\nullish", std::nullopt},
        {"\\\\.\\COM1", DirectoryFault::UnusablePrefix},
        {"\\\\?\\Volume{0}\\Games", DirectoryFault::UnusablePrefix},
        {"\\\\?\\C:", DirectoryFault::UnusablePrefix},
        {"\\\\?\\C:\\Games\\.\\x", DirectoryFault::UnusablePrefix},
        {"\\\\?\\UNC\\server\\share\\Games", std::nullopt},
        {"\\\\?\\UNC\\server", DirectoryFault::UnusablePrefix},
        {"\\\\.\\C:\\Games\\..\\x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(directory_fault(c.text, PathStyle::Windows), c.fault);
        // None of the texts starts with a slash, so under Posix rules they all fail before device
        // names or prefixes matter.
        EXPECT_EQ(directory_fault(c.text, PathStyle::Posix),
                  std::optional<DirectoryFault>(DirectoryFault::NotAbsolute));
    }
    EXPECT_EQ(ordinary_form("\\\\?\\UNC\\server\\share\\x", PathStyle::Windows), "\\\\server\\share\\x");
    EXPECT_EQ(ordinary_form("\\\\.\\D:\\x", PathStyle::Windows), "D:\\x");
}

}  // namespace
}  // namespace harrow
