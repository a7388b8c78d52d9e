// Data folder clean-up (Win32: kernel32 FindFirstFileExW, DeleteFileW, RemoveDirectoryW,
// OpenProcess).
#include "windows/webview2/web_data_cleanup.h"

#include <memory>
#include <string>

#include "common/utf.h"
#include "options/installer_settings.h"

namespace harrow {
namespace {

bool is_dot_entry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// A read-only file or folder refuses deletion until the attribute is cleared.
void make_writable(const std::wstring& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
}

void remove_entry(const std::wstring& path, DWORD attributes) {
    make_writable(path, attributes);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW(path.c_str());
        return;
    }
    // A link to a folder is removed as a link: its target is not ours.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW entry{};
        HANDLE search = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!is_dot_entry(entry.cFileName)) {
                    remove_entry(path + L"\\" + entry.cFileName, entry.dwFileAttributes);
                }
            } while (FindNextFileW(search, &entry));
            FindClose(search);
        }
    }
    RemoveDirectoryW(path.c_str());
}

// Only an empty real folder goes: RemoveDirectoryW refuses one that holds anything, and a link is
// never handed to it, because it would remove the link (Windows) or act on its target (Wine), and
// neither is ours.
void remove_if_empty(const OsPath& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return;
    }
    RemoveDirectoryW(folder.c_str());
}

struct SweepRequest {
    OsPath parent;
    DWORD ownId;
};

DWORD WINAPI sweep_thread(void* parameter) {
    std::unique_ptr<SweepRequest> request(static_cast<SweepRequest*>(parameter));
    sweep_web_data_folders(request->parent, request->ownId);
    return 0;
}

}  // namespace

void remove_folder_tree(const OsPath& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return;
    }
    remove_entry(path.native(), attributes);
}

bool process_is_running(DWORD process_id) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) {
        // The system answers "invalid parameter" for an id that no process has.
        return GetLastError() != ERROR_INVALID_PARAMETER;
    }
    // A process that has ended but is still held open by someone keeps its id for a while.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

void sweep_web_data_folders(const OsPath& parent, DWORD own_id) {
    const std::wstring pattern = parent.native() + L"\\WebView2-*";
    WIN32_FIND_DATAW entry{};
    HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchLimitToDirectories, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            continue;  // the search may return files too
        }
        const auto id = web_data_folder_process_id(wide_to_utf8(entry.cFileName));
        if (!id || *id == own_id || process_is_running(static_cast<DWORD>(*id))) {
            continue;
        }
        remove_entry(parent.native() + L"\\" + entry.cFileName, entry.dwFileAttributes);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

HANDLE start_web_data_sweep(const OsPath& parent, DWORD own_id) {
    auto request = std::make_unique<SweepRequest>(SweepRequest{parent, own_id});
    HANDLE thread = CreateThread(nullptr, 0, sweep_thread, request.get(), 0, nullptr);
    if (thread != nullptr) {
        (void)request.release();  // the thread owns it now
    }
    return thread;
}

void remove_empty_web_data_parents(const OsPath& data_folder) {
    // Only folders laid out as the program makes them: a data folder given from elsewhere (a test's
    // scratch folder in TEMP, say) has parents that are not ours, however empty.
    const OsPath installer_ui = data_folder.parent_path();
    const OsPath corvane = installer_ui.parent_path();
    if (installer_ui != corvane / "InstallerUI" || corvane != corvane.parent_path() / "Corvane") {
        return;
    }
    // InstallerUI first: while it is there, Corvane is not empty and stays.
    remove_if_empty(installer_ui);
    remove_if_empty(corvane);
}

}  // namespace harrow
