// Win32 (kernel32): what a directory shows of an installation, for the decisions in
// engine/installation_trust.h.
#include "windows_installation.h"

#include <windows.h>

#include "windows_directories.h"
#include "windows_handles.h"
#include "windows_tree.h"

namespace harrow::plugin {
namespace {

// A junction has the directory bit as well as the reparse bit, so the directory bit alone would
// let it through.
bool is_plain_folder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A cut-short swap leaves its record of the files it added in the previous folder, written before
// anything moved: only this product's swap writes one there.
bool update_pending(std::string_view directory) {
    std::string previous = join(directory, kPreviousFolder);
    if (!is_plain_folder(GetFileAttributesW(long_form(previous).c_str()))) return false;
    std::string added = join(previous, ".harrow-added");
    HANDLE handle = CreateFileW(long_form(added).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // A record that is absent or cannot be opened counts as no pending update.
    if (handle == INVALID_HANDLE_VALUE) return false;
    std::string text;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    CloseHandle(handle);
    // The file's presence is not enough: its text must also parse as a file list.
    return parse_file_list(text).has_value();
}

enum class FileState { Same, Missing, Differs };

// Goes from cheap to costly: attributes, then size, and the hash only when both fit. Only the two
// not-found codes mean Missing; any other failure, such as denied access, is Differs.
FileState state_of(const std::string& path, const InstalledFile& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(long_form(path).c_str(), GetFileExInfoStandard, &data)) {
        DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? FileState::Missing : FileState::Differs;
    }
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return FileState::Differs;
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. Without the cast the
    // shift would be done in 32 bits.
    if (((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) != file.size) {
        return FileState::Differs;
    }
    auto hash = sha256_of_file(path);
    return hash && *hash == file.sha256 ? FileState::Same : FileState::Differs;
}

}  // namespace

// Works from the outside in, and each early return leaves the later fields at their defaults, so a
// caller has to look at folder_missing and list before the file results.
InstallationEvidence installation_evidence(std::string_view directory, bool check_files) {
    InstallationEvidence evidence;
    if (!is_plain_folder(GetFileAttributesW(long_form(directory).c_str()))) {
        evidence.folder_missing = true;
        return evidence;
    }
    evidence.update_pending = update_pending(directory);
    auto list = read_file_list(directory);
    if (!list) {
        evidence.list = InstallationEvidence::List::Unreadable;
        evidence.list_fault = list.error();
        return evidence;
    }
    // No error but no list either: evidence.list keeps its initial value, distinct from Unreadable
    // and Read.
    if (!*list) return evidence;
    evidence.list = InstallationEvidence::List::Read;
    if (!check_files || evidence.update_pending) return evidence;
    for (const InstalledFile& file : **list) {
        switch (state_of(join(directory, file.path), file)) {
            case FileState::Same: break;
            // Missing files are counted and the check goes on, but a differing one ends it. With
            // the second file missing, the fifth differing and the seventh missing, `missing` is
            // 1.
            case FileState::Missing: ++evidence.missing; break;
            case FileState::Differs: evidence.differing = file.path; return evidence;
        }
    }
    return evidence;
}

}  // namespace harrow::plugin
