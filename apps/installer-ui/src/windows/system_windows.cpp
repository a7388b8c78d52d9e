// The engine's operating-system seam on Windows: kernel32 (files, processes, FormatMessageW),
// shell32 (ShellExecuteExW "runas") and ole32 (CoInitializeEx for the shell call). Wide APIs only.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <vector>

#include "common/path_rules.h"
#include "common/utf.h"
#include "engine/system.h"
#include "windows/shell_execute_error.h"

namespace harrow {
namespace {

std::string error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : L"Unknown error";
    if (buffer) LocalFree(buffer);
    while (!text.empty() && iswspace(text.back())) text.pop_back();
    return wide_to_utf8(text) + " (os error " + std::to_string(static_cast<std::int32_t>(code)) + ")";
}

std::unexpected<std::string> fail_code(DWORD code) {
    return fail(error_text(code));
}
std::unexpected<std::string> fail_last() {
    return fail_code(GetLastError());
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    bool close() {
        if (!valid()) return true;
        bool closed = CloseHandle(handle_) != 0;
        handle_ = nullptr;
        return closed;
    }

private:
    HANDLE handle_;
};

// Both a direct child and an elevated core are followed through their process handle.
class WindowsProcess final : public CoreProcess {
public:
    explicit WindowsProcess(HANDLE process) : process_(process) {}

    Result<std::optional<std::int32_t>> exit_code() override {
        if (code_) return code_;
        DWORD waited = WaitForSingleObject(process_.get(), 0);
        if (waited == WAIT_TIMEOUT) return std::optional<std::int32_t>{};
        if (waited != WAIT_OBJECT_0) return waited == WAIT_FAILED ? fail_last() : fail_code(ERROR_INVALID_HANDLE);
        DWORD code = 0;
        if (!GetExitCodeProcess(process_.get(), &code)) return fail_last();
        process_.close();  // a failure to close changes nothing about the run
        code_ = static_cast<std::int32_t>(code);
        return code_;
    }

private:
    Handle process_;
    std::optional<std::int32_t> code_;
};

std::wstring joined_arguments(std::span<const std::string> args) {
    std::wstring joined;
    for (const auto& arg : args) {
        if (!joined.empty()) joined += L' ';
        joined += utf8_to_wide(arg);
    }
    return joined;
}

// CreateProcessW with the program named exactly (no search) and the given command line.
Result<PROCESS_INFORMATION> create_process(const OsPath& program, std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        return fail_last();
    }
    CloseHandle(info.hThread);
    info.hThread = nullptr;
    return info;
}

std::wstring quoted(const OsPath& program) {
    return L"\"" + program.native() + L"\"";
}

bool is_absent_error(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_DRIVE ||
           code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

class WindowsSystem final : public System {
public:
    Result<void> create_directories(const OsPath& path) override {
        if (CreateDirectoryW(path.c_str(), nullptr)) return {};
        DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS) return existing_directory(path);
        if (error != ERROR_PATH_NOT_FOUND) return fail_code(error);
        // A pasted "\\?\" path may have thousands of levels: walk up to the nearest one that exists,
        // then create downward, cutting one copy of the text short at each parent's end, so that
        // neither the stack nor the memory grows with the depth beyond the path's own size.
        const std::vector<std::size_t> lengths = ancestor_lengths(path);
        std::wstring text = path.native();
        auto make = [&text](std::size_t length) -> DWORD {
            const wchar_t kept = text[length];
            text[length] = L'\0';
            const DWORD result = CreateDirectoryW(text.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
            text[length] = kept;
            return result;
        };
        std::size_t made = lengths.size();  // the deepest level that exists now
        for (std::size_t i = 1; i < lengths.size() && made == lengths.size(); ++i) {
            const DWORD result = make(lengths[i]);
            if (result == ERROR_ALREADY_EXISTS) {
                if (auto present = existing_directory(OsPath(text.substr(0, lengths[i]))); !present) return present;
            } else if (result != ERROR_SUCCESS && result != ERROR_PATH_NOT_FOUND) {
                return fail_code(result);
            }
            if (result != ERROR_PATH_NOT_FOUND) made = i;
        }
        if (made == lengths.size()) return fail_code(error);
        for (std::size_t i = made; i-- > 0;) {
            const DWORD result = make(lengths[i]);
            if (result == ERROR_ALREADY_EXISTS) {
                if (auto present = existing_directory(OsPath(text.substr(0, lengths[i]))); !present) return present;
            } else if (result != ERROR_SUCCESS) {
                return fail_code(result);
            }
        }
        return {};
    }

    Result<void> write_file(const OsPath& path, std::string_view bytes, CreateMode mode) override {
        Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                mode == CreateMode::Truncate ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
        if (!file.valid()) return fail_last();
        while (!bytes.empty()) {
            DWORD written = 0;
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
            if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return fail_last();
            bytes.remove_prefix(written);
        }
        if (!file.close()) return fail_last();
        return {};
    }

    bool remove_file(const OsPath& path) override { return DeleteFileW(path.c_str()) != 0; }

    Result<Existence> exists(const OsPath& path) override {
        // Opening with no access rights asks only whether the name is there; backup semantics let
        // directories be opened too.
        Handle opened(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (opened.valid()) return Existence::Present;
        DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_CANT_ACCESS_FILE) return Existence::Present;
        if (is_absent_error(error)) return Existence::Absent;
        return fail_code(error);
    }

    Result<bool> is_directory(const OsPath& path) override {
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        DWORD error = GetLastError();
        if (is_absent_error(error)) return false;
        return fail_code(error);
    }

    Result<std::string> read_shared(const OsPath& path) override {
        // The core may hold the file open for writing and rewrite it while we read.
        Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) return fail_last();
        constexpr std::size_t limit = 1 << 20;
        std::string content;
        char buffer[4096];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return fail_last();
            if (got == 0) return content;
            content.append(buffer, got);
            if (content.size() > limit) return fail_code(ERROR_FILE_TOO_LARGE);
        }
    }

    OsPath temp_dir() override {
        std::vector<wchar_t> buffer(MAX_PATH + 2);
        DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length > buffer.size()) {
            buffer.resize(length);
            length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        }
        return OsPath(std::wstring(buffer.data(), length));
    }

    std::uint32_t process_id() override { return GetCurrentProcessId(); }

    Result<std::unique_ptr<CoreProcess>> start(const OsPath& program, std::span<const std::string> args) override {
        std::wstring commandLine = quoted(program);
        for (const auto& arg : args) commandLine += L" " + utf8_to_wide(arg);
        auto info = create_process(program, std::move(commandLine));
        if (!info) return std::unexpected(info.error());
        return std::make_unique<WindowsProcess>(info->hProcess);
    }

    Result<std::unique_ptr<CoreProcess>> start_elevated(const OsPath& program,
                                                        std::span<const std::string> args) override {
        // The shell may hand the request to COM; the worker thread has no apartment of its own yet.
        HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        std::wstring parameters = joined_arguments(args);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // No error box of the shell's own: a failure comes back here and reaches the page as text,
        // instead of an ownerless modal box that the worker would wait on. NOASYNC: the call is
        // complete when it returns, as this thread may end soon after.
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
        info.hwnd = nullptr;
        info.lpVerb = L"runas";
        info.lpFile = program.c_str();
        info.lpParameters = parameters.c_str();
        info.lpDirectory = nullptr;
        info.nShow = SW_HIDE;
        // Returns only once the user has answered the elevation prompt.
        SetLastError(ERROR_SUCCESS);
        BOOL started = ShellExecuteExW(&info);
        DWORD error = started ? ERROR_SUCCESS : GetLastError();
        if (!started && error == ERROR_SUCCESS) {
            // Some failures are only told through hInstApp, in the shell's older numbering.
            error = shell_execute_error_code(reinterpret_cast<std::intptr_t>(info.hInstApp)).value_or(ERROR_SUCCESS);
        }
        if (SUCCEEDED(com)) CoUninitialize();
        if (!started && error != ERROR_SUCCESS) return fail_code(error);
        if (!started || info.hProcess == nullptr || info.hProcess == INVALID_HANDLE_VALUE) {
            return fail(std::string(no_process_handle_message));
        }
        return std::make_unique<WindowsProcess>(info.hProcess);
    }

    Result<void> launch_detached(const OsPath& program) override {
        auto info = create_process(program, quoted(program));
        if (!info) return std::unexpected(info.error());
        CloseHandle(info->hProcess);  // neither waited for nor watched
        return {};
    }

private:
    Result<void> existing_directory(const OsPath& path) {
        auto isDirectory = is_directory(path);
        if (!isDirectory) return std::unexpected(isDirectory.error());
        if (!*isDirectory) return fail_code(ERROR_ALREADY_EXISTS);
        return {};
    }
};

}  // namespace

std::shared_ptr<System> make_native_system() {
    return std::make_shared<WindowsSystem>();
}

}  // namespace harrow
