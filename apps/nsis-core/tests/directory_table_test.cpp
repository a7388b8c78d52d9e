// The table of directory pairs run through the real core and the real silent setup under Wine, in
// a sealed prefix: what each one decides, what it records, and that a refusal leaves nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/path_rules.h"
#include "common/utf.h"
#include "directory_cases.h"
#include "engine/text.h"

namespace harrow {
namespace {

namespace fs = std::filesystem;

fs::path core_program;
fs::path setup_program;
std::string table;

constexpr const wchar_t* uninstall_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Harrow Launcher";
constexpr const wchar_t* state_key = L"Software\\Corvane\\Harrow Launcher";
const fs::path fixture = L"C:\\T";
const fs::path logs = L"C:\\table-logs";

// The program's exit code, or 0xDEAD when it could not be started or waited for. Under a loaded
// Wine a start now and then fails for no reason of the program's: it is tried again, and said.
DWORD run(const std::wstring& commandLine) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        std::wstring line = commandLine;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
            std::printf("starting failed (error %lu), trying again\n", GetLastError());
            Sleep(1000);
            continue;
        }
        CloseHandle(info.hThread);
        DWORD code = 0xDEAD;
        if (WaitForSingleObject(info.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
        CloseHandle(info.hProcess);
        return code;
    }
    return 0xDEAD;
}

void forget_installations() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        RegDeleteTreeW(root, state_key);
        RegDeleteTreeW(root, uninstall_key);
    }
}

// C:\T holds only the file the table's "file in the way" rows stand on.
void lay_fixture() {
    std::error_code ignored;
    fs::remove_all(fixture, ignored);
    fs::create_directories(fixture);
    std::ofstream(fixture / L"file") << "in the way";
    forget_installations();
}

std::vector<std::string> fixture_entries() {
    // Error codes, not exceptions: a folder deeper than MAX_PATH stops the walk, and says so.
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(fixture, error), end; !error && it != end; it.increment(error))
        names.push_back(wide_to_utf8(it->path().native()));
    if (error) names.push_back("(the walk stopped: " + error.message() + ")");
    return names;
}

std::string recorded(const char* name) {
    wchar_t buffer[2048];
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        DWORD size = sizeof buffer;
        if (RegGetValueW(root, state_key, utf8_to_wide(name).c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) ==
            ERROR_SUCCESS)
            return wide_to_utf8(buffer);
    }
    return "(nothing recorded)";
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

struct Outcome {
    DWORD exitCode;
    std::string text;  // the core's status file or the setup's log
};

void expect_outcome(const testing::DirectoryCase& c, const std::string& verdict, const Outcome& outcome, DWORD okCode,
                    DWORD refusedCode) {
    if (verdict == "ok") {
        EXPECT_EQ(outcome.exitCode, okCode) << outcome.text;
        EXPECT_EQ(recorded("InstallDir"), testing::expected_record(c.recordedInstall, c.install));
        EXPECT_EQ(recorded("ResourceDir"), testing::expected_record(c.recordedResource, c.resource));
        return;
    }
    if (verdict == "fail") {
        EXPECT_NE(outcome.exitCode, okCode) << outcome.text;
    } else {
        EXPECT_EQ(outcome.exitCode, refusedCode) << outcome.text;
        const bool install = verdict.starts_with("install ");
        EXPECT_NE(outcome.text.find(install ? "installation directory" : "data directory"), std::string::npos)
            << outcome.text;
    }
    EXPECT_EQ(recorded("InstallDir"), "(nothing recorded)");
    // Nothing the run created is left: only the fixture's own file.
    EXPECT_EQ(fixture_entries(), std::vector<std::string>{"C:\\T\\file"});
}

TEST(DirectoryTable, CoreAndSilentSetup) {
    const auto cases = testing::read_directory_cases(table);
    ASSERT_FALSE(cases.empty());
    fs::create_directories(logs);
    int row = 0;
    for (const auto& c : cases) {
        ++row;
        if (c.core == "-") continue;
        SCOPED_TRACE(c.name);

        // The core receives what the front end would send: trimmed, with backslashes.
        lay_fixture();
        const fs::path status = logs / (L"core-" + std::to_wstring(row) + L".status");
        std::wstring line = L"\"" + core_program.native() + L"\" /S /INSTALL_DIR=\"" +
                            utf8_to_wide(testing::normalised_case_text(c.install)) + L"\" /RESOURCE_DIR=\"" +
                            utf8_to_wide(testing::normalised_case_text(c.resource)) + L"\" /STATUS_FILE=\"" +
                            status.native() + L"\" /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT";
        DWORD code = run(line);
        std::string statusText = read_text(status);
        if (statusText.starts_with("\xFF\xFE")) {
            std::wstring wide((statusText.size() - 2) / 2, L'\0');
            std::memcpy(wide.data(), statusText.data() + 2, wide.size() * 2);
            statusText = wide_to_utf8(wide);
        }
        std::printf("%s\tcore %lu\t%s\n", c.name.c_str(), static_cast<unsigned long>(code),
                    statusText.substr(0, statusText.find('\n')).c_str());
        {
            SCOPED_TRACE("the core");
            expect_outcome(c, c.core, Outcome{code, statusText}, 0, 3);
        }

        // The silent setup receives the texts as a person typed them.
        if (c.setup == "-") continue;
        lay_fixture();
        const fs::path log = logs / (L"setup-" + std::to_wstring(row) + L".log");
        std::wstring setupLine = L"\"" + setup_program.native() + L"\" /S /NO_DESKTOP_SHORTCUT /DATA=\"" +
                                 utf8_to_wide(c.resource) + L"\" /LOG=\"" + log.native() + L"\" /D=" +
                                 utf8_to_wide(c.install);
        code = run(setupLine);
        std::string logText = read_text(log);
        std::size_t refusedAt = logText.find("refused (");
        std::printf("%s\tsetup %lu\t%s\n", c.name.c_str(), static_cast<unsigned long>(code),
                    refusedAt == std::string::npos
                        ? ""
                        : logText.substr(refusedAt, logText.find(')', refusedAt) - refusedAt + 1).c_str());
        {
            SCOPED_TRACE("the silent setup");
            // A refused directory has the silent setup's own code, whoever refused it.
            expect_outcome(c, c.setup, Outcome{code, logText}, 0, 7304);
            if (c.setup != "ok" && c.setup != "fail") {
                EXPECT_NE(logText.find("refused (" + c.setup + ")"), std::string::npos) << logText;
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(fixture, ignored);
    forget_installations();
}

// An update into the recorded installation, spelled another way than the record, is an update in
// place: a move would delete the programs it has just installed.
TEST(DirectoryTable, UpdateUnderAnotherSpellingStaysInPlace) {
    struct Case {
        const char* name;
        const wchar_t* record;
        const wchar_t* given;
    };
    const Case cases[] = {
        {"a record with dots", L"C:\\T\\Old\\x\\..\\Harrow", L"C:\\T\\Old\\Harrow"},
        {"a record ending in a dot", L"C:\\T\\Old\\Harrow.", L"C:\\T\\Old\\Harrow"},
        {"a record in another case", L"c:\\t\\OLD\\harrow", L"C:\\T\\Old\\Harrow"},
        {"a verbatim directory given", L"C:\\T\\Old\\Harrow", L"\\\\?\\C:\\T\\Old\\Harrow"},
    };
    const auto install = [](const wchar_t* directory) {
        return run(L"\"" + core_program.native() + L"\" /S /INSTALL_DIR=\"" + directory +
                   L"\" /RESOURCE_DIR=\"C:\\T\\OldData\" /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lay_fixture();
        ASSERT_EQ(install(L"C:\\T\\Old\\Harrow"), 0u);
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            HKEY key;
            if (RegOpenKeyExW(root, state_key, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) continue;
            RegSetValueExW(key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.record),
                           static_cast<DWORD>((wcslen(c.record) + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
        EXPECT_EQ(install(c.given), 0u);
        for (const wchar_t* program : {L"Harrow Launcher.exe", L"installer-ui.exe", L"uninstall.exe"})
            EXPECT_TRUE(fs::exists(fs::path(L"C:\\T\\Old\\Harrow") / program)) << wide_to_utf8(program);
        EXPECT_EQ(recorded("InstallDir"), "C:\\T\\Old\\Harrow");
    }
    std::error_code ignored;
    fs::remove_all(fixture, ignored);
    forget_installations();
}

}  // namespace
}  // namespace harrow

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <core test build> <setup test build> <directory table>\n", argv[0]);
        return 2;
    }
    harrow::core_program = std::filesystem::absolute(argv[1]);
    harrow::setup_program = std::filesystem::absolute(argv[2]);
    harrow::table = argv[3];
    return RUN_ALL_TESTS();
}
