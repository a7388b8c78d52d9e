// Win32 (user32, advapi32): starting the application with the user's own rights.
#include "windows_launch.h"

#include <windows.h>

#include "common/utf.h"
#include "owned_handle.h"
#include "windows_directories.h"

namespace harrow::plugin {
namespace {

// CreateProcessWithTokenW with a primary copy of the desktop shell's token (Explorer runs with the
// signed-in user's unelevated rights): PROGRAM named exactly, this process's environment. The new
// process's handle, or null with GetLastError() set.
HANDLE start_with_shell_token(DWORD shellProcessId, const std::wstring& program, std::wstring commandLine,
                              const std::wstring& folder) {
    OwnedHandle shellProcess(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcessId));
    if (!shellProcess.valid()) return nullptr;
    OwnedHandle shellToken;
    if (!OpenProcessToken(shellProcess.get(), TOKEN_DUPLICATE, shellToken.out())) return nullptr;
    OwnedHandle token;
    if (!DuplicateTokenEx(
            shellToken.get(),
            TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID,
            nullptr, SecurityImpersonation, TokenPrimary, token.out())) {
        return nullptr;
    }
    // This process's environment, as a program it starts itself would have.
    wchar_t* environment = GetEnvironmentStringsW();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    BOOL started =
        CreateProcessWithTokenW(token.get(), 0, program.c_str(), commandLine.data(), CREATE_UNICODE_ENVIRONMENT,
                                environment, folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    DWORD code = GetLastError();
    if (environment) FreeEnvironmentStringsW(environment);
    if (!started) {
        SetLastError(code);
        return nullptr;
    }
    CloseHandle(info.hThread);
    return info.hProcess;
}

// The process of the desktop's shell, 0 without one: no user at a desktop, a machine without a
// display, or (Wine) a desktop window that belongs to no process. Then there is nobody's
// unelevated token to borrow.
DWORD desktop_shell_process() {
    HWND shell = GetShellWindow();
    DWORD process = 0;
    if (shell) GetWindowThreadProcessId(shell, &process);
    return process;
}

Result<void> start_directly(const std::wstring& program, const std::wstring& folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = L"\"" + program + L"\"";
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process)) {
        return fail(system_error_text(GetLastError()));
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

Result<void> start_with_users_rights(DWORD shellProcessId, const std::wstring& program, const std::wstring& folder) {
    HANDLE process = start_with_shell_token(shellProcessId, program, L"\"" + program + L"\"", folder);
    if (!process) return fail(system_error_text(GetLastError()));
    CloseHandle(process);
    return {};
}

}  // namespace

LaunchWay launch_way(RunKind kind, bool shellRuns) {
    switch (kind) {
        case RunKind::User: return LaunchWay::Directly;
        case RunKind::Elevated: return shellRuns ? LaunchWay::WithTheShellsToken : LaunchWay::Directly;
        case RunKind::System: break;
    }
    return LaunchWay::Not;
}

std::string_view launch_way_words(LaunchWay way) {
    switch (way) {
        case LaunchWay::Directly: return "started directly";
        case LaunchWay::WithTheShellsToken:
            return "started with the desktop shell's token: the user's unelevated rights";
        case LaunchWay::Not: break;
    }
    return "not started: a SYSTEM run has no user to start it for";
}

Result<LaunchWay> launch_application(std::string_view program, std::string_view folder) {
    const DWORD shell = desktop_shell_process();
    LaunchWay way = launch_way(run_kind(), shell != 0);
    std::wstring wideProgram = utf8_to_wide(program);
    std::wstring wideFolder = utf8_to_wide(folder);
    Result<void> started;
    switch (way) {
        case LaunchWay::Directly: started = start_directly(wideProgram, wideFolder); break;
        case LaunchWay::WithTheShellsToken: started = start_with_users_rights(shell, wideProgram, wideFolder); break;
        case LaunchWay::Not: break;
    }
    if (!started) return fail(started.error());
    return way;
}

}  // namespace harrow::plugin
