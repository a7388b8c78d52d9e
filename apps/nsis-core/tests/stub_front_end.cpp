// Stands in for installer-ui.exe where a test needs to see how it is started: by the setup
// program, and by the uninstaller started from Apps & features. It records its command line and
// the files beside it, and in uninstall mode it does what the front end does, through the real
// engine: run the given uninstaller and verify the removal.
//
// In install mode it runs nothing unless asked: HARROW_STUB_INSTALL ("1") runs the given core on
// the given directories, as a user's click on Install would, and the stub still ends with 0 as the
// front end does when its window is closed after the run, whatever its outcome.
//
// Environment: HARROW_STUB_RECORD (file to write, UTF-8), HARROW_STUB_EXIT (exit code),
// HARROW_STUB_STDERR (one line for standard error; a line that says WebView2 could not be started
// also skips every run, as the real front end does), HARROW_STUB_DELETE_APP_DATA ("1"),
// HARROW_STUB_INSTALL ("1"), HARROW_STUB_NO_RUN ("1": in uninstall mode, close without removing).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/utf.h"
#include "engine/install_run.h"
#include "engine/system.h"
#include "engine/uninstall_run.h"

namespace {

std::wstring environment(const wchar_t* name) {
    wchar_t buffer[4096];
    DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
    return length > 0 && length < 4096 ? std::wstring(buffer, length) : std::wstring();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring recordPath = environment(L"HARROW_STUB_RECORD");
    std::string record = "cmdline: " + harrow::wide_to_utf8(GetCommandLineW()) + "\n";
    std::filesystem::path self = std::filesystem::absolute(argv[0]);
    record += "dir: " + harrow::wide_to_utf8(self.parent_path().native()) + "\n";
    record += "cwd: " + harrow::wide_to_utf8(std::filesystem::current_path().native()) + "\n";
    for (const auto& entry : std::filesystem::directory_iterator(self.parent_path())) {
        record += "file: " + harrow::wide_to_utf8(entry.path().filename().native()) + "\n";
    }

    int exitCode = std::wcstol(environment(L"HARROW_STUB_EXIT").c_str(), nullptr, 10);
    std::wstring uninstaller;
    std::wstring installer;
    std::string installDir;
    std::string resourceDir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::wstring(argv[i]) == L"--uninstaller") uninstaller = argv[i + 1];
        if (std::wstring(argv[i]) == L"--installer") installer = argv[i + 1];
        if (std::wstring(argv[i]) == L"--install-dir") installDir = harrow::wide_to_utf8(argv[i + 1]);
        if (std::wstring(argv[i]) == L"--resource-dir") resourceDir = harrow::wide_to_utf8(argv[i + 1]);
    }
    // The real front end gives up before it runs anything when it cannot open its window.
    std::wstring line = environment(L"HARROW_STUB_STDERR");
    const bool noWindow = line.rfind(L"starting WebView2 failed:", 0) == 0;
    if (!installer.empty() && !noWindow && environment(L"HARROW_STUB_INSTALL") == L"1") {
        auto system = harrow::make_native_system();
        harrow::NormalisedRequest request{installDir, resourceDir, false, false};
        auto outcome = harrow::run_install(*system, harrow::OsPath(installer), request, nullptr);
        record += outcome ? std::string("install: ok\n") : "install: " + outcome.error().message + "\n";
    }
    if (!uninstaller.empty() && !noWindow && environment(L"HARROW_STUB_NO_RUN") != L"1") {
        auto system = harrow::make_native_system();
        auto outcome = harrow::run_uninstall(*system, harrow::OsPath(uninstaller), installDir,
                                             environment(L"HARROW_STUB_DELETE_APP_DATA") == L"1", nullptr);
        if (outcome) {
            record += "uninstall: ok\n";
        } else {
            record += "uninstall: " + outcome.error().message + "\n";
            exitCode = 1;
        }
    }

    if (!line.empty()) {
        std::string text = harrow::wide_to_utf8(line) + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    if (!recordPath.empty()) {
        // Written last and whole: a test that polls for it sees the finished record.
        std::filesystem::path temporary = std::filesystem::path(recordPath + L".part");
        std::ofstream(temporary, std::ios::binary) << record;
        std::filesystem::rename(temporary, std::filesystem::path(recordPath));
    }
    return exitCode;
}
