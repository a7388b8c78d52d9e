// The NSIS installation core, its uninstaller and the setup program, run under Wine by the front
// end's own engine (the same calls the installer makes) and, where Windows starts them instead of
// the front end, as Windows would.
#include <windows.h>

// after windows.h
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "common/utf.h"
#include "engine/core_arguments.h"
#include "engine/core_run.h"
#include "engine/install_run.h"
#include "engine/uninstall_run.h"
#include "test_environment.h"

namespace harrow {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;

fs::path core_program;   // the test build of the core, from the command line
fs::path setup_program;  // the test build of the setup, with the stub front end inside
fs::path utf8_core;      // the core built with STATUS_UTF8

constexpr const wchar_t* uninstall_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Harrow Launcher";
constexpr const wchar_t* state_key = L"Software\\Corvane\\Harrow Launcher";

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// A file the core wrote with FileWriteUTF16LE /BOM, as UTF-8.
std::string read_utf16(const fs::path& path) {
    std::string bytes = read_bytes(path);
    if (bytes.size() < 2 || bytes.substr(0, 2) != "\xFF\xFE") return "(no UTF-16LE mark) " + bytes;
    std::wstring text((bytes.size() - 2) / 2, L'\0');
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    return wide_to_utf8(text);
}

std::string utf8(const fs::path& path) {
    return wide_to_utf8(path.native());
}

bool wait_until(const std::function<bool()>& done, int seconds = 30) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// Starts a program as Windows would from a shortcut or the registry; returns its process handle.
HANDLE start(const std::wstring& commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return nullptr;
    }
    CloseHandle(info.hThread);
    return info.hProcess;
}

DWORD wait_for_exit(HANDLE process) {
    WaitForSingleObject(process, 120000);
    DWORD code = 0xDEAD;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

std::wstring quoted(const fs::path& path) {
    return L"\"" + path.native() + L"\"";
}

// The registry root that holds the Apps & features entry, or null.
HKEY entry_root() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key;
        if (RegOpenKeyExW(root, uninstall_key, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            return root;
        }
    }
    return nullptr;
}

std::string registry_text(HKEY root, const wchar_t* key, const wchar_t* name) {
    wchar_t buffer[1024];
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return "(missing)";
    return wide_to_utf8(buffer);
}

DWORD registry_number(HKEY root, const wchar_t* name) {
    DWORD value = 0xFFFFFFFF;
    DWORD size = sizeof value;
    RegGetValueW(root, uninstall_key, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

constexpr const wchar_t* session_manager_key = L"System\\CurrentControlSet\\Control\\Session Manager";

// What Windows is to do at the next restart (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT), in
// order: pairs of a "\\??\\" path and its new name, empty for a deletion.
std::vector<std::pair<std::wstring, std::wstring>> pending_at_restart() {
    DWORD size = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, session_manager_key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ,
                     nullptr, nullptr, &size) != ERROR_SUCCESS)
        return {};
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, session_manager_key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ,
                     nullptr, data.data(), &size) != ERROR_SUCCESS)
        return {};
    data.resize(size / sizeof(wchar_t));
    std::vector<std::wstring> strings;
    for (std::size_t at = 0; at < data.size();) {
        std::size_t end = std::min(data.find(L'\0', at), data.size());
        strings.push_back(data.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    for (std::size_t i = 0; i + 1 < strings.size() && !strings[i].empty(); i += 2)
        pairs.emplace_back(strings[i], strings[i + 1]);
    return pairs;
}

fs::path desktop_shortcut() {
    wchar_t desktop[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop);
    return fs::path(desktop) / L"Harrow Launcher.lnk";
}

std::string listing(const fs::path& dir) {
    std::string names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) names += utf8(entry.path().filename()) + " ";
    return names;
}

// The progress the front end posted: rising through the core's milestones. A busy machine may
// let a milestone pass between two polls, so which of them were caught is not the question.
// The files stage (26 to 66) moves in steps of the unpack and the swap; the other stages have
// fixed milestones.
void expect_milestones(const std::vector<int>& posted) {
    static const std::vector<int> milestones{0, 10, 20, 70, 82, 99};
    ASSERT_FALSE(posted.empty());
    EXPECT_TRUE(std::is_sorted(posted.begin(), posted.end()));
    for (int value : posted) {
        EXPECT_TRUE((value >= 26 && value <= 66) || std::ranges::find(milestones, value) != milestones.end())
            << value << " in " << ::testing::PrintToString(posted);
    }
}

std::string joined(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& arg : args) line += (line.empty() ? "" : " ") + arg;
    return line;
}

// The directory names have a space and letters outside ASCII and the ANSI code page.
class NsisCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / (std::string("harrow-nsis-") + info->name());
        fs::remove_all(root);
        base = root / fs::path(utf8_to_wide("Hårrow Gämes 目录"));
        fs::create_directories(base);
        forget_installations();
        std::error_code ignored;
        fs::remove(desktop_shortcut(), ignored);
    }
    void TearDown() override {
        forget_installations();
        std::error_code ignored;
        fs::remove(desktop_shortcut(), ignored);
        fs::remove_all(root, ignored);
    }
    static void forget_installations() {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            RegDeleteTreeW(root, uninstall_key);
            RegDeleteTreeW(root, state_key);
        }
    }

    std::string dir(const char* name) const { return utf8(base / name); }
    fs::path installed(const char* name = "") const { return base / "Harrow Launcher" / name; }

    RunOutcome install(bool desktopShortcut, std::vector<int>* posted = nullptr, const fs::path& core = {}) {
        InstallRequest request{dir("Harrow Launcher"), dir("data"), desktopShortcut, false};
        return run_install(*system, OsPath((core.empty() ? core_program : core).native()), normalise_request(request),
                           [&](std::uint8_t value) {
                               if (posted) posted->push_back(value);
                           });
    }

    // A copy of the installed uninstaller outside the installation, as the front end is given.
    fs::path uninstaller_copy() {
        fs::create_directories(root / "copy");
        fs::remove(root / "copy" / "uninstall.exe");
        fs::copy_file(installed("uninstall.exe"), root / "copy" / "uninstall.exe");
        return root / "copy" / "uninstall.exe";
    }

    std::shared_ptr<System> system = make_native_system();
    fs::path root;
    fs::path base;
};

TEST_F(NsisCoreTest, InstallsReportsProgressAndRegisters) {
    ScopedEnvironment slow("HARROW_NSIS_STEP_MS", "300");
    ScopedEnvironment log("HARROW_NSIS_CMDLINE_LOG", utf8(root / "cmdline.txt"));
    std::vector<int> posted;
    auto outcome = install(false, &posted);
    ASSERT_TRUE(outcome) << outcome.error().message;

    expect_milestones(posted);

    EXPECT_TRUE(fs::exists(installed("Harrow Launcher.exe")));
    EXPECT_TRUE(fs::exists(installed("uninstall.exe")));
    EXPECT_TRUE(fs::exists(installed("installer-ui.exe")));
    EXPECT_TRUE(fs::is_directory(base / "data"));
    EXPECT_FALSE(fs::exists(desktop_shortcut()));

    // The exact command line: the engine's arguments after the quoted program path.
    std::string recorded = read_utf16(root / "cmdline.txt");
    std::string line = recorded.substr(0, recorded.find("\r\n"));
    std::size_t statusStart = line.find("/STATUS_FILE=\"") + 14;
    std::string statusPath = line.substr(statusStart, line.find('"', statusStart) - statusStart);
    EXPECT_NE(statusPath.find("corvane-installer-"), std::string::npos);
    EXPECT_EQ(line,
              "\"" + utf8(core_program) + "\" " +
                  joined(build_install_arguments({dir("Harrow Launcher"), dir("data"), false, false}, statusPath)));

    HKEY root = entry_root();
    ASSERT_NE(root, nullptr);
    std::string app = utf8(installed("Harrow Launcher.exe"));
    std::string uninstaller = utf8(installed("uninstall.exe"));
    const std::pair<const wchar_t*, std::string> texts[] = {
        {L"DisplayName", "Harrow Launcher"},
        {L"DisplayVersion", HARROW_VERSION},
        {L"Publisher", "Corvane"},
        {L"DisplayIcon", "\"" + app + "\",0"},
        {L"InstallLocation", dir("Harrow Launcher")},
        {L"UninstallString", "\"" + uninstaller + "\""},
        // In place (_?=), so that whoever runs it waits for the whole removal.
        {L"QuietUninstallString", "\"" + uninstaller + "\" /S _?=" + dir("Harrow Launcher")},
    };
    for (const auto& [name, value] : texts) {
        EXPECT_EQ(registry_text(root, uninstall_key, name), value) << wide_to_utf8(name);
    }
    EXPECT_EQ(registry_number(root, L"NoModify"), 1u);
    EXPECT_EQ(registry_number(root, L"NoRepair"), 1u);
    EXPECT_GT(registry_number(root, L"EstimatedSize"), 100u);  // KiB
    EXPECT_EQ(registry_text(root, state_key, L"ResourceDir"), dir("data"));
    EXPECT_EQ(registry_text(root, state_key, L"InstallDir"), dir("Harrow Launcher"));
}

// Keys in any order, and values holding the other quote characters ${GetOptions} knows.
TEST_F(NsisCoreTest, KeysInAnyOrder) {
    fs::path app = base / "O'Brien`s Games" / "Harrow";
    fs::path status = root / "order.status";
    std::wstring arguments = L" /NO_DESKTOP_SHORTCUT /STATUS_FILE=\"" + status.native() + L"\" /RESOURCE_DIR=\"" +
                             (base / "data").native() + L"\" /NO_RUN_AFTER_INSTALL /INSTALL_DIR=\"" + app.native() +
                             L"\" /S";
    EXPECT_EQ(wait_for_exit(start(quoted(core_program) + arguments)), 0u);
    EXPECT_EQ(read_utf16(status), "100");
    EXPECT_TRUE(fs::exists(app / "Harrow Launcher.exe"));
    EXPECT_TRUE(fs::is_directory(base / "data"));
    EXPECT_FALSE(fs::exists(desktop_shortcut()));
    EXPECT_EQ(registry_text(entry_root(), state_key, L"InstallDir"), utf8(app));
}

TEST_F(NsisCoreTest, Utf8BuildWritesPlainStatusText) {
    ScopedEnvironment slow("HARROW_NSIS_STEP_MS", "300");
    std::vector<int> posted;
    auto outcome = install(false, &posted, utf8_core);
    ASSERT_TRUE(outcome) << outcome.error().message;
    expect_milestones(posted);

    fs::path status = root / "utf8.status";
    std::wstring arguments = L" /S /RESOURCE_DIR=\"C:\\data\" /STATUS_FILE=\"" + status.native() + L"\"";
    EXPECT_EQ(wait_for_exit(start(quoted(utf8_core) + arguments)), 3u);
    EXPECT_EQ(read_bytes(status),
              "error: The installation directory  cannot be used: it is not an absolute path such as C:\\Games\\Harrow "
              "or \\\\server\\share\\Harrow, or it holds a double quote.");
}

TEST_F(NsisCoreTest, FailuresReachTheFrontEndWithTheirExitCodes) {
    // A file where a directory must go, and a core whose packed data is damaged.
    std::ofstream(base / "Harrow Launcher") << "in the way";
    auto blocked = install(false);
    // Refused before anything is touched: the file is in the way of the installation directory.
    EXPECT_EQ(blocked, RunOutcome(std::unexpected(RunFailure{std::string(core_error_message), 3})));
    fs::remove(base / "Harrow Launcher");

    std::string bytes = read_bytes(core_program);
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = static_cast<char>(~bytes[i]);
    std::ofstream(root / "damaged-core.exe", std::ios::binary) << bytes;
    auto damaged = install(false, nullptr, root / "damaged-core.exe");
    ASSERT_FALSE(damaged);
    // Every unpacked file is checked against the SHA-256 the build recorded (the setup file has no
    // whole-file check: it would slow the window's start with the application's size).
    EXPECT_EQ(damaged.error().exitCode, 6);
    EXPECT_FALSE(fs::exists(installed("Harrow Launcher.exe")));

    // An update while another program holds the application's file: the core says the application
    // is running, with the code for a program in use, before it changes anything.
    ASSERT_TRUE(install(false));
    HANDLE held = CreateFileW(installed("Harrow Launcher.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    fs::path heldStatus = root / "held.status";
    std::wstring update = L" /S /INSTALL_DIR=\"" + installed().native() + L"\" /RESOURCE_DIR=\"" +
                          (base / "data").native() + L"\" /STATUS_FILE=\"" + heldStatus.native() +
                          L"\" /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT";
    EXPECT_EQ(wait_for_exit(start(quoted(core_program) + update)), 7u);
    CloseHandle(held);
    EXPECT_EQ(read_utf16(heldStatus), "error: Harrow Launcher is running. Close it and choose Retry.");

    // Values no core could use are refused with their own code and an error in the status file,
    // instead of NSIS dropping the slashes and installing somewhere else.
    struct Case {
        const char* name;
        std::wstring arguments;
        DWORD exitCode;
        std::string status;
    };
    const auto refused = [](const char* field, const std::string& directory, const char* why) {
        return std::string("error: The ") + field + " " + directory + " cannot be used: " + why + ".";
    };
    const char* changed =
        "Windows would change it (a colon outside the drive letter, or a name ending in a space or a dot)";
    const char* relative =
        "it is not an absolute path such as C:\\Games\\Harrow or \\\\server\\share\\Harrow, or it holds a double quote";
    // Where the program would land if the core let Windows or NSIS change the directory.
    const fs::path elsewhere[] = {"C:\\Games\\Harrow", "C:\\Apps\\Harrow"};
    for (const auto& path : elsewhere) fs::remove_all(path);
    std::wstring status = (root / "direct.status").native();
    std::wstring statusArgument = L" /STATUS_FILE=\"" + status + L"\"";
    const Case cases[] = {
        {"relative data directory",
         L"/S /INSTALL_DIR=\"C:\\Games\\Harrow\" /RESOURCE_DIR=\"data\"" + statusArgument + L" /NO_RUN_AFTER_INSTALL",
         3, refused("data directory", "data", relative)},
        {"no installation directory", L"/S /RESOURCE_DIR=\"C:\\data\"" + statusArgument, 3,
         refused("installation directory", "", relative)},
        {"not silent", L"/INSTALL_DIR=\"C:\\Games\\Harrow\" /RESOURCE_DIR=\"C:\\data\"" + statusArgument, 3, ""},
        // Windows drops a trailing space or dot from a component and NSIS a ":" outside the drive:
        // the program would land somewhere else than the front end launches and verifies.
        {"a component ending in a space",
         L"/S /INSTALL_DIR=\"C:\\Games \\Harrow\" /RESOURCE_DIR=\"C:\\data\"" + statusArgument, 3,
         refused("installation directory", "C:\\Games \\Harrow", changed)},
        {"a colon outside the drive",
         L"/S /INSTALL_DIR=\"C:\\Apps\\Har:row\" /RESOURCE_DIR=\"C:\\data\"" + statusArgument, 3,
         refused("installation directory", "C:\\Apps\\Har:row", changed)},
        {"a component ending in a dot",
         L"/S /INSTALL_DIR=\"C:\\Games.\\Harrow\" /RESOURCE_DIR=\"C:\\data\"" + statusArgument, 3,
         refused("installation directory", "C:\\Games.\\Harrow", changed)},
        {"a data directory ending in a dot",
         L"/S /INSTALL_DIR=\"C:\\Games\\Harrow\" /RESOURCE_DIR=\"C:\\data.\"" + statusArgument, 3,
         refused("data directory", "C:\\data.", changed)},
        {"a data directory ending in a space",
         L"/S /INSTALL_DIR=\"C:\\Games\\Harrow\" /RESOURCE_DIR=\"C:\\data \"" + statusArgument, 3,
         refused("data directory", "C:\\data ", changed)},
        {"a colon in a verbatim path",
         L"/S /INSTALL_DIR=\"\\\\?\\C:\\Apps\\Har:row\" /RESOURCE_DIR=\"C:\\data\"" + statusArgument, 3,
         refused("installation directory", "\\\\?\\C:\\Apps\\Har:row", changed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(status);
        EXPECT_EQ(wait_for_exit(start(quoted(core_program) + L" " + c.arguments)), c.exitCode);
        EXPECT_EQ(fs::exists(status) ? read_utf16(status) : "", c.status);
    }
    for (const auto& path : elsewhere) EXPECT_FALSE(fs::exists(path)) << "installed somewhere else: " << utf8(path);
}

// "." and ".." are resolved as Windows resolves them before the directories are used or recorded:
// the registry, the uninstaller and the next update see the folder the files are in.
TEST_F(NsisCoreTest, DotsAreResolvedBeforeTheDirectoriesAreUsed) {
    fs::path status = root / "dots.status";
    std::wstring arguments = L" /S /INSTALL_DIR=\"" + (base / "x" / ".." / "Harrow Launcher" / ".").native() +
                             L"\" /RESOURCE_DIR=\"" + (base / "data" / "sub" / "..").native() + L"\" /STATUS_FILE=\"" +
                             status.native() + L"\" /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT";
    EXPECT_EQ(wait_for_exit(start(quoted(core_program) + arguments)), 0u);
    EXPECT_EQ(read_utf16(status), "100");
    EXPECT_TRUE(fs::exists(installed("Harrow Launcher.exe")));
    EXPECT_FALSE(fs::exists(base / "x"));
    EXPECT_FALSE(fs::exists(base / "data" / "sub"));
    HKEY root = entry_root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(registry_text(root, state_key, L"InstallDir"), dir("Harrow Launcher"));
    EXPECT_EQ(registry_text(root, state_key, L"ResourceDir"), dir("data"));
    EXPECT_EQ(registry_text(root, uninstall_key, L"InstallLocation"), dir("Harrow Launcher"));
}

// Administrators run what a per-machine installation holds: outside Program Files its folder gets
// the Program Files folder's protection before anything is written into it; inside Program Files,
// or per-user (in the profile), the folder keeps the ACL it has. Wine keeps no file ACL on this
// machine's drives (it reads back a default one), so the core's log shows what was decided.
TEST_F(NsisCoreTest, PerMachineDirectoryOutsideProgramFilesIsProtected) {
    wchar_t programFiles[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles), S_OK);
    const std::string protectedLine =
        ": inheritance broken; SYSTEM and Administrators full control, Users read and execute";
    struct Case {
        fs::path directory;
        bool machine;
        bool protectedFolder;
    };
    const Case cases[] = {
        {fs::path(L"C:\\harrow-acl-test") / L"Harrow Launcher", true, true},
        {fs::path(programFiles) / L"Harrow ACL Test", true, false},
        {base / "Harrow Launcher", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.directory));
        std::error_code ignored;
        fs::path status = root / "acl.status";
        fs::remove(fs::path(status.native() + L".log"), ignored);
        std::wstring arguments = L" /S /INSTALL_DIR=\"" + c.directory.native() + L"\" /RESOURCE_DIR=\"" +
                                 (base / "data").native() + L"\" /STATUS_FILE=\"" + status.native() +
                                 L"\" /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT";
        EXPECT_EQ(wait_for_exit(start(quoted(core_program) + arguments)), 0u);
        EXPECT_EQ(read_utf16(status), "100");
        // Wine lets every program write HKLM: outside the profile an installation is per-machine.
        EXPECT_EQ(entry_root(), c.machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
        std::string log = read_bytes(fs::path(status.native() + L".log"));
        EXPECT_EQ(log.find(utf8(c.directory) + protectedLine) != std::string::npos, c.protectedFolder) << log;
        // UTF-8 whole, letters outside the ANSI code page too (the profile's folder has "目录").
        EXPECT_NE(log.find("is installed in " + utf8(c.directory) + "\r\n"), std::string::npos) << log;
        if (c.directory != base / "Harrow Launcher") fs::remove_all(c.directory, ignored);
        forget_installations();
    }
    fs::remove_all(L"C:\\harrow-acl-test");
}

// This process's user, as the guards name it.
std::wstring own_sid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    LPWSTR text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
    std::wstring sid = text ? text : L"";
    LocalFree(text);
    return sid;
}

// A mutex made as another program would make it: SDDL for its owner and DACL.
HANDLE make_guard(const std::wstring& name, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE mutex = CreateMutexW(&attributes, FALSE, name.c_str());
    LocalFree(descriptor);
    return mutex;
}

// One setup at a time: the run holds the user's own guard (with the user's SID in its name) and,
// elevated (as every Wine program is), the machine's, which only SYSTEM and the Administrators
// can open.
TEST_F(NsisCoreTest, GuardsCarryTheUsersNameAndAnAdministratorsDacl) {
    ScopedEnvironment slow("HARROW_NSIS_STEP_MS", "400");
    fs::path status = root / "guard.status";
    std::wstring arguments = L" /S /INSTALL_DIR=\"" + (base / "Harrow Launcher").native() + L"\" /RESOURCE_DIR=\"" +
                             (base / "data").native() + L"\" /STATUS_FILE=\"" + status.native() +
                             L"\" /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT";
    HANDLE core = start(quoted(core_program) + arguments);
    ASSERT_NE(core, nullptr);
    ASSERT_TRUE(wait_until([&] { return fs::exists(status); }));
    HANDLE user = OpenMutexW(SYNCHRONIZE, FALSE, (L"Local\\HarrowLauncherSetup-" + own_sid()).c_str());
    EXPECT_NE(user, nullptr) << "the user's guard";
    HANDLE machine = OpenMutexW(SYNCHRONIZE | READ_CONTROL, FALSE, L"Global\\HarrowLauncherSetup");
    ASSERT_NE(machine, nullptr) << "the machine's guard";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    ASSERT_EQ(GetSecurityInfo(machine, SE_KERNEL_OBJECT, parts, nullptr, nullptr, nullptr, nullptr, &descriptor), 0u);
    LPWSTR text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts, &text, nullptr);
    EXPECT_EQ(wide_to_utf8(text ? text : L""), "O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)");
    LocalFree(text);
    LocalFree(descriptor);
    if (user) CloseHandle(user);
    CloseHandle(machine);
    EXPECT_EQ(wait_for_exit(core), 0u);
}

// Another user's guards do not stop this user's setup: their per-user name is theirs, and a global
// name that a user (not SYSTEM or the Administrators) made first is a squatter's. One an
// administrator's run made does stop it.
TEST_F(NsisCoreTest, OnlyOurOwnRunsHoldTheGuard) {
    auto silent_setup = [&] {
        std::wstring arguments = L" /S /NO_DESKTOP_SHORTCUT /DATA=\"" + (base / "data").native() + L"\" /D=" +
                                 (base / "Harrow Launcher").native();
        return wait_for_exit(start(quoted(setup_program) + arguments));
    };
    const std::wstring other = L"S-1-5-21-1004336348-1177238915-682003330-1001";
    HANDLE theirs = make_guard(L"Local\\HarrowLauncherSetup-" + other, (L"O:" + other + L"D:(A;;GA;;;WD)").c_str());
    HANDLE squatted = make_guard(L"Global\\HarrowLauncherSetup", (L"O:" + other + L"D:(A;;GA;;;WD)").c_str());
    ASSERT_NE(theirs, nullptr);
    ASSERT_NE(squatted, nullptr);
    EXPECT_EQ(silent_setup(), 0u);
    EXPECT_TRUE(fs::exists(installed("Harrow Launcher.exe")));
    CloseHandle(squatted);
    CloseHandle(theirs);

    HANDLE administrators = make_guard(L"Global\\HarrowLauncherSetup", L"O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)");
    ASSERT_NE(administrators, nullptr);
    EXPECT_EQ(silent_setup(), 1618u);
    CloseHandle(administrators);
}

TEST_F(NsisCoreTest, UpdateKeepsTheDataDirectory) {
    ASSERT_TRUE(install(false));
    std::ofstream(base / "data" / "saves.dat") << "the player's progress";
    std::ofstream(installed("user-notes.txt")) << "left by the user";
    ASSERT_TRUE(install(false));
    EXPECT_EQ(read_bytes(base / "data" / "saves.dat"), "the player's progress");
    EXPECT_TRUE(fs::exists(installed("Harrow Launcher.exe")));
    EXPECT_TRUE(fs::exists(installed("user-notes.txt")));
}

TEST_F(NsisCoreTest, UninstallPassesTheFrontEndsVerification) {
    for (bool deleteAppData : {false, true}) {
        SCOPED_TRACE(deleteAppData ? "deleting app data" : "keeping app data");
        ASSERT_TRUE(install(true));
        ASSERT_TRUE(fs::exists(desktop_shortcut()));
        std::ofstream(base / "data" / "saves.dat") << "progress";
        fs::path copy = uninstaller_copy();

        ScopedEnvironment log("HARROW_NSIS_CMDLINE_LOG", utf8(root / "cmdline.txt"));
        std::vector<int> posted;
        auto outcome = run_uninstall(*system, OsPath(copy.native()), dir("Harrow Launcher"), deleteAppData,
                                     [&](std::uint8_t value) { posted.push_back(value); });
        ASSERT_TRUE(outcome) << outcome.error().message;

        EXPECT_FALSE(fs::exists(installed())) << listing(installed());
        EXPECT_FALSE(fs::exists(desktop_shortcut()));
        EXPECT_EQ(entry_root(), nullptr);
        EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, state_key, L"InstallDir"), "(missing)");
        EXPECT_EQ(registry_text(HKEY_CURRENT_USER, state_key, L"InstallDir"), "(missing)");
        // A custom application directory is never deleted: "Delete configuration and caches"
        // removes the product's folders in AppData only (tests/data_removal.sh tries it in earnest).
        EXPECT_EQ(read_bytes(base / "data" / "saves.dat"), "progress");

        // NSIS cuts " _?=<dir>" off before the script sees the command line; the rest is exactly
        // what the engine built, and the directory arrives as the installation directory.
        std::string recorded = read_utf16(root / "cmdline.txt");
        std::string line = recorded.substr(0, recorded.find("\r\n"));
        std::size_t statusStart = line.find("/STATUS_FILE=\"") + 14;
        std::string statusPath = line.substr(statusStart, line.find('"', statusStart) - statusStart);
        std::vector<std::string> args = build_uninstall_arguments(statusPath, deleteAppData, dir("Harrow Launcher"));
        std::string lastArgument = args.back();
        args.pop_back();
        EXPECT_EQ(line, "\"" + utf8(copy) + "\" " + joined(args));
        EXPECT_EQ(lastArgument, "_?=" + dir("Harrow Launcher"));
        EXPECT_EQ(recorded.substr(recorded.find("\r\n") + 2), "INSTDIR=" + dir("Harrow Launcher"));
    }
}

TEST_F(NsisCoreTest, UninstallerRunningInPlaceSaysWhatItCouldNotRemove) {
    ASSERT_TRUE(install(false));
    auto outcome =
        run_uninstall(*system, OsPath(installed("uninstall.exe").native()), dir("Harrow Launcher"), false, nullptr);
    ASSERT_FALSE(outcome);
    // The text after "error:" exactly, space included.
    EXPECT_EQ(outcome.error().message, " Could not remove " + utf8(installed("uninstall.exe")));
    EXPECT_EQ(outcome.error().exitCode, 4);
}

TEST_F(NsisCoreTest, AppsAndFeaturesStartsTheFrontEndOnACopy) {
    ASSERT_TRUE(install(false));
    std::ofstream(base / "data" / "saves.dat") << "progress";
    fs::path record = root / "stub-record.txt";
    ScopedEnvironment recordPath("HARROW_STUB_RECORD", utf8(record));
    // Only this removal's marks count (this prefix is never restarted).
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, session_manager_key, L"PendingFileRenameOperations");

    // As Apps & features does: the UninstallString, no arguments.
    std::wstring uninstallString = utf8_to_wide(registry_text(entry_root(), uninstall_key, L"UninstallString"));
    ASSERT_EQ(uninstallString, quoted(installed("uninstall.exe")));
    HANDLE process = start(uninstallString);
    ASSERT_NE(process, nullptr);
    wait_for_exit(process);  // NSIS's own hop: the installed uninstaller hands over and ends at once
    ASSERT_TRUE(wait_until([&] { return fs::exists(record); })) << "the front end was never started";
    std::string text = read_bytes(record);

    std::size_t dirStart = text.find("dir: ") + 5;
    fs::path copyDir = fs::path(utf8_to_wide(text.substr(dirStart, text.find('\n', dirStart) - dirStart)));
    EXPECT_NE(copyDir, installed().parent_path());
    EXPECT_NE(text.find("cmdline: \"" + utf8(copyDir / "installer-ui.exe") + "\" --uninstaller \"" +
                        utf8(copyDir / "uninstall.exe") + "\" --install-dir \"" + dir("Harrow Launcher") +
                        "\" --version \"" HARROW_VERSION "\" --language 1033\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("uninstall: ok\n"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(installed()));
    EXPECT_EQ(entry_root(), nullptr);
    EXPECT_TRUE(fs::exists(base / "data" / "saves.dat"));
    // The waiting uninstaller removes the fresh folder once the front end has ended.
    EXPECT_TRUE(wait_until([&] { return !fs::exists(copyDir); })) << utf8(copyDir);

    // NSIS's hop folder, %TEMP%\~nsuN.tmp: NSIS marks it for deletion at restart before the hop
    // copy inside it, when it is still occupied; a mark after the copy's is what removes it.
    wchar_t tempPath[MAX_PATH];
    GetTempPathW(MAX_PATH, tempPath);
    fs::path temp = fs::path(tempPath).parent_path();
    auto marked_path = [](std::wstring marked) {
        if (marked.starts_with(L"\\??\\")) marked.erase(0, 4);
        while (marked.ends_with(L'\\')) marked.pop_back();
        return fs::path(marked);
    };
    std::wstring listed;
    ASSERT_TRUE(wait_until([&] {
        auto pending = pending_at_restart();
        listed.clear();
        for (auto& [from, to] : pending) listed += from + L" -> " + to + L"\n";
        auto copy = std::find_if(pending.begin(), pending.end(), [&](auto& p) {
            fs::path path = marked_path(p.first);
            return p.second.empty() && path.parent_path().parent_path() == temp &&
                   path.parent_path().filename().wstring().starts_with(L"~nsu");
        });
        return copy != pending.end() && std::any_of(copy + 1, pending.end(), [&](auto& p) {
                   return p.second.empty() && marked_path(p.first) == marked_path(copy->first).parent_path();
               });
    })) << "marked for restart:\n"
        << wide_to_utf8(listed);
}

TEST_F(NsisCoreTest, QuietUninstallFromTheCommandLine) {
    ASSERT_TRUE(install(false));
    HANDLE process = start(utf8_to_wide(registry_text(entry_root(), uninstall_key, L"QuietUninstallString")));
    ASSERT_NE(process, nullptr);
    // Done when it returns: a deployment script checks right after.
    EXPECT_EQ(wait_for_exit(process), 0u);
    EXPECT_FALSE(fs::exists(installed()));
    EXPECT_FALSE(fs::exists(installed("uninstall.exe")));
    EXPECT_EQ(entry_root(), nullptr);
    EXPECT_TRUE(fs::exists(base / "data"));
}

// The setup's private folder and the front end's arguments. The front end ran nothing here, so the
// setup says that nothing was changed.
TEST_F(NsisCoreTest, SetupStartsTheFrontEndWithItsArguments) {
    fs::path record = root / "stub-record.txt";
    ScopedEnvironment recordPath("HARROW_STUB_RECORD", utf8(record));
    ScopedEnvironment exitCode("HARROW_STUB_EXIT", "0");
    wchar_t localAppData[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localAppData);
    fs::path local(localAppData);

    auto run_setup = [&] {
        fs::remove(record);
        EXPECT_EQ(wait_for_exit(start(quoted(setup_program))), 1602u);
        std::string text = read_bytes(record);
        std::size_t dirStart = text.find("dir: ") + 5;
        fs::path unpacked = fs::path(utf8_to_wide(text.substr(dirStart, text.find('\n', dirStart) - dirStart)));
        // Only the front end is unpacked: the setup itself is the core it is given.
        EXPECT_NE(text.find("file: installer-ui.exe\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("file: harrow-core.exe\n"), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(unpacked)) << "the private folder outlived the setup";
        std::string cmdline = text.substr(9, text.find('\n') - 9);
        std::string front = "\"" + utf8(unpacked / "installer-ui.exe") + "\" --installer \"" + utf8(setup_program) +
                            "\" --version \"" HARROW_VERSION "\" --language 1033";
        EXPECT_TRUE(cmdline.starts_with(front)) << cmdline;
        return cmdline.substr(std::min(front.size(), cmdline.size()));
    };

    EXPECT_EQ(run_setup(), " --install-dir \"" + utf8(local / "Programs" / "Harrow Launcher") + "\" --resource-dir \"" +
                               utf8(local / "Harrow Launcher") + "\"");

    // A recorded installation makes it an update of the recorded directories.
    ASSERT_TRUE(install(false));
    EXPECT_EQ(run_setup(), " --install-dir \"" + dir("Harrow Launcher") + "\" --resource-dir \"" + dir("data") +
                               "\" --fresh-install 0");
}

TEST_F(NsisCoreTest, SetupShowsWhyTheFrontEndCouldNotStart) {
    const std::string reason = "WebView2 runtime not found: Ünï 目录";
    ScopedEnvironment exitCode("HARROW_STUB_EXIT", "2");
    // Set as UTF-16: the C runtime's putenv would take the UTF-8 bytes for the ANSI code page.
    SetEnvironmentVariableW(L"HARROW_STUB_STDERR", utf8_to_wide(reason).c_str());
    HANDLE process = start(quoted(setup_program));
    ASSERT_NE(process, nullptr);

    HWND box = nullptr;
    ASSERT_TRUE(wait_until([&] { return (box = FindWindowW(L"#32770", L"Harrow Launcher Setup")) != nullptr; }))
        << "no message box";
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);  // the message box's static text
    EXPECT_EQ(wide_to_utf8(text), reason);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(wait_for_exit(process), 1603u);
    SetEnvironmentVariableW(L"HARROW_STUB_STDERR", nullptr);
}

}  // namespace
}  // namespace harrow

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <core test build> <setup test build> <UTF-8 core test build>\n", argv[0]);
        return 2;
    }
    harrow::core_program = std::filesystem::absolute(argv[1]);
    harrow::setup_program = std::filesystem::absolute(argv[2]);
    harrow::utf8_core = std::filesystem::absolute(argv[3]);
    return RUN_ALL_TESTS();
}
