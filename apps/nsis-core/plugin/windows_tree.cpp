// Win32 (kernel32): the installation directory as a tree of owned files — the list, the update's
// swap by renames and its undoing, the removal.
#include "windows_tree.h"

#include <windows.h>

#include <map>
#include <set>
#include <vector>

#include "common/utf.h"
#include "engine/sha256.h"
#include "windows_directories.h"
#include "windows_handles.h"

namespace harrow::plugin {
namespace {

constexpr const char* kUninstallerName = "uninstall.exe";
constexpr const char* kFrontEndName = "installer-ui.exe";
constexpr const char* kApplicationName = "Harrow Launcher.exe";

DWORD attributes_of(const std::string& path) {
    return GetFileAttributesW(long_form(path).c_str());
}

bool exists(const std::string& path) {
    return attributes_of(path) != INVALID_FILE_ATTRIBUTES;
}

// A file that is neither a folder nor a link: the only kind this program deletes or moves.
bool is_plain_file(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

bool is_plain_folder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::string previous_folder(std::string_view directory) {
    return join(directory, kPreviousFolder);
}

// The previous folder's own files beside the parked ones: names no installed file has at the top
// (the application may not use ".harrow" names there). An update cut short by an earlier release
// left only its three programs and, once committed, a "committed" mark.
constexpr const char* kAddedName = ".harrow-added";
constexpr const char* kCommittedName = ".harrow-committed";
constexpr const char* kEarlierCommittedName = "committed";

bool is_bookkeeping(std::string_view previous, std::string_view relative) {
    if (relative == kAddedName || relative == kCommittedName) return true;
    return relative == kEarlierCommittedName && !exists(join(previous, kAddedName));
}

bool is_committed(const std::string& previous) {
    if (exists(join(previous, kAddedName))) return exists(join(previous, kCommittedName));
    return exists(join(previous, kEarlierCommittedName)) || exists(join(previous, kCommittedName));
}

// Makes the folders of `relative` below `base`.
bool make_parents(std::string_view base, std::string_view relative) {
    for (std::size_t slash = relative.find('\\'); slash != std::string_view::npos;
         slash = relative.find('\\', slash + 1)) {
        std::string folder = join(base, relative.substr(0, slash));
        if (!CreateDirectoryW(long_form(folder).c_str(), nullptr) && !is_plain_folder(attributes_of(folder))) {
            return false;
        }
    }
    return true;
}

bool move_file(const std::string& from, std::string_view base, std::string_view relative, bool replace) {
    if (!make_parents(base, relative)) return false;
    std::string to = join(base, relative);
    return MoveFileExW(long_form(from).c_str(), long_form(to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0);
}

// The folders of the files, below `directory`, removed where they ended empty; a folder that still
// holds something (a file of the user's) stays, as does a link.
void remove_empty_folders(std::string_view directory, const FileList& files) {
    OwnFolder own(directory);
    for (const std::string& folder : folders_of(files)) own.remove_empty_folder(folder);
}

Result<std::string> read_whole(const std::string& path) {
    HANDLE handle = CreateFileW(long_form(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail(path + ": " + system_error_text(GetLastError()));
    std::string text;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    DWORD code = GetLastError();
    CloseHandle(handle);
    if (read != 0) return fail(path + ": " + system_error_text(code));
    return text;
}

Result<void> write_whole(const std::string& path, std::string_view text) {
    std::string temporary = path + ".new";
    std::wstring wideTemporary = long_form(temporary);
    HANDLE handle =
        CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail(path + ": " + system_error_text(GetLastError()));
    DWORD written = 0;
    BOOL wrote = WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                 written == text.size() && FlushFileBuffers(handle);
    DWORD code = GetLastError();
    BOOL closed = CloseHandle(handle);
    if (!wrote || !closed ||
        !MoveFileExW(wideTemporary.c_str(), long_form(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (wrote && closed) code = GetLastError();
        DeleteFileW(wideTemporary.c_str());
        return fail(path + ": " + system_error_text(code));
    }
    return {};
}

// The files of a parked tree, relative to it, found by walking it (links are not followed).
void parked_files(const std::string& root, const std::string& relative, std::vector<std::string>& files) {
    std::string pattern = join(relative.empty() ? root : join(root, relative), "*");
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(long_form(pattern).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = wide_to_utf8(entry.cFileName);
        if (name == "." || name == "..") continue;
        std::string path = relative.empty() ? name : join(relative, name);
        if (is_plain_folder(entry.dwFileAttributes)) {
            parked_files(root, path, files);
        } else if (is_plain_file(entry.dwFileAttributes)) {
            files.push_back(path);
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

// The file at `path` is a plain file with the recorded size and content: the one a swap placed,
// not one somebody put at that path meanwhile.
bool is_same_content(const std::string& path, const InstalledFile& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(long_form(path).c_str(), GetFileExInfoStandard, &data) ||
        !is_plain_file(data.dwFileAttributes) ||
        ((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) != file.size) {
        return false;
    }
    auto hash = sha256_of_file(path);
    return hash && *hash == file.sha256;
}

std::uint64_t size_on_disk(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(long_form(path).c_str(), GetFileExInfoStandard, &data) ||
        !is_plain_file(data.dwFileAttributes)) {
        return 0;
    }
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Counts a file operation against the test hook.
void operation_done(long& count, const StatusTarget& status) {
    if (status.end_after >= 0 && ++count >= status.end_after) TerminateProcess(GetCurrentProcess(), 9);
}

// The files parked in the previous folder, relative to it.
std::vector<std::string> parked_in(const std::string& previous) {
    std::vector<std::string> all;
    parked_files(previous, "", all);
    std::vector<std::string> files;
    for (std::string& relative : all) {
        if (!is_bookkeeping(previous, relative)) files.push_back(std::move(relative));
    }
    return files;
}

FileList as_list(const std::vector<std::string>& paths) {
    FileList files;
    for (const std::string& path : paths) files.push_back({path, 0, std::string(64, '0')});
    return files;
}

}  // namespace

void write_status(const StatusTarget& status, int value) {
    if (status.path.empty()) return;
    std::string text = std::to_string(value);
    std::string bytes;
    if (status.utf8) {
        bytes = text;
    } else {
        bytes = "\xff\xfe";
        for (char c : text) bytes += {c, '\0'};
    }
    // Rewritten whole, as the script does: a reader that catches it half-written fails to parse it
    // and reads it again at its next poll.
    HANDLE handle = CreateFileW(long_form(status.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(handle);
}

FileList legacy_file_list(std::string_view directory) {
    FileList files;
    for (const char* name : {kApplicationName, kFrontEndName, kUninstallerName}) {
        if (is_plain_file(attributes_of(join(directory, name)))) files.push_back({name, 0, std::string(64, '0')});
    }
    return files;
}

Result<std::optional<FileList>> read_file_list(std::string_view directory) {
    std::string path = join(directory, kFileListName);
    DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::optional<FileList>();
    if (!is_plain_file(attributes)) return fail(path + " is not a file");
    auto text = read_whole(path);
    if (!text) return fail(text.error());
    auto files = parse_file_list(*text);
    if (!files) return fail(path + ": " + files.error());
    return std::optional<FileList>(std::move(*files));
}

Result<void> write_file_list(std::string_view directory, const FileList& files) {
    return write_whole(join(directory, kFileListName), format_file_list(files));
}

Result<std::string> sha256_of_file(std::string_view path) {
    HANDLE handle = CreateFileW(long_form(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail(std::string(path) + ": " + system_error_text(GetLastError()));
    Sha256 hash;
    // Small and reused from the heap: a megabyte per file cost a fresh mapping of the pages for
    // each of thousands of small files (3 ms a file under Wine).
    std::vector<char> buffer(64 * 1024);
    DWORD read = 0;
    BOOL ok = TRUE;
    while ((ok = ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) && read > 0) {
        hash.update(buffer.data(), read);
    }
    DWORD code = GetLastError();
    CloseHandle(handle);
    if (!ok) return fail(std::string(path) + ": " + system_error_text(code));
    return hash.hex_digest();
}

std::string foreign_entry(std::string_view directory, const FileList& installed, const FileList& incoming) {
    std::set<std::string> ours;
    for (const InstalledFile& file : installed) ours.insert(path_key(file.path));
    std::set<std::string> ourFolders;
    for (const std::string& folder : folders_of(installed)) ourFolders.insert(path_key(folder));
    for (const InstalledFile& file : incoming) {
        // A folder on the way that is a file (or a link) would have to go for ours to be made.
        for (std::size_t slash = file.path.find('\\'); slash != std::string::npos;
             slash = file.path.find('\\', slash + 1)) {
            std::string folder = file.path.substr(0, slash);
            DWORD attributes = attributes_of(join(directory, folder));
            if (attributes != INVALID_FILE_ATTRIBUTES && !is_plain_folder(attributes) &&
                !ourFolders.contains(path_key(folder))) {
                return folder;
            }
        }
        if (!ours.contains(path_key(file.path)) && exists(join(directory, file.path))) return file.path;
    }
    return {};
}

HeldFile first_held_file(std::string_view directory, const std::vector<std::string>& files) {
    for (const std::string& relative : files) {
        std::string path = join(directory, relative);
        if (!is_plain_file(attributes_of(path))) continue;
        // Write and delete access, sharing everything: only another process's handle refuses it.
        // A rename would prove nothing: Windows and Wine rename a running program.
        HANDLE handle = CreateFileW(long_form(path).c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            continue;
        }
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) continue;
        return {code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION, path, code};
    }
    return {};
}

Result<void> swap_in(std::string_view directory, const FileList& installed, const FileList& incoming,
                     const StatusTarget& status) {
    const std::string previous = previous_folder(directory);
    const std::string staging = join(directory, kStagingFolder);
    if (!CreateDirectoryW(long_form(previous).c_str(), nullptr)) {
        return fail("Access to " + std::string(directory) + " was denied");
    }
    SwapPlan plan = plan_swap(installed, incoming);
    // Written before anything moves: what a rollback must delete rather than restore, with the
    // size and hash that prove a file there is the one this swap put there. The list's own file is
    // one of them when the installed version had none.
    std::set<std::string> addedKeys;
    for (const std::string& path : plan.added) addedKeys.insert(path_key(path));
    FileList added;
    for (const InstalledFile& file : incoming) {
        if (addedKeys.contains(path_key(file.path))) added.push_back(file);
    }
    const bool hadList = is_plain_file(attributes_of(join(directory, kFileListName)));
    if (!hadList) {
        std::string list = join(staging, kFileListName);
        auto hash = sha256_of_file(list);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!hash || !GetFileAttributesExW(long_form(list).c_str(), GetFileExInfoStandard, &data)) {
            delete_own_tree(previous);
            return fail("The installation data could not be unpacked into " + std::string(directory));
        }
        added.push_back({std::string(kFileListName),
                         (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, *hash});
    }
    if (auto written = write_whole(join(previous, kAddedName), format_file_list(added)); !written) {
        delete_own_tree(previous);
        return fail("Access to " + std::string(directory) + " was denied");
    }
    auto undo = [&](std::string message) -> Result<void> {
        if (!roll_back(directory))
            message += "; the previous version could not be put back in " + std::string(directory);
        delete_own_tree(staging);
        return fail(std::move(message));
    };
    // A top folder of the new version that the installation directory does not have at all moves
    // in whole: one rename instead of one per file (a first installation of a large tree). The
    // rename itself refuses a name that exists by then, and the files go one by one instead.
    std::map<std::string, std::size_t> wholeFolders;  // by key: how many files each holds
    std::map<std::string, std::string> folderNames;
    for (const InstalledFile& file : incoming) {
        std::size_t slash = file.path.find('\\');
        if (slash == std::string::npos) continue;
        std::string top = file.path.substr(0, slash);
        std::string key = path_key(top);
        if (!folderNames.contains(key)) {
            folderNames[key] = top;
            if (attributes_of(join(directory, top)) == INVALID_FILE_ATTRIBUTES) wholeFolders[key] = 0;
        }
        if (auto whole = wholeFolders.find(key); whole != wholeFolders.end()) ++whole->second;
    }
    std::size_t filesInWhole = 0;
    for (const auto& [key, count] : wholeFolders) filesInWhole += count;
    ProgressSteps steps(plan.park.size() + incoming.size() - filesInWhole + wholeFolders.size() + 1, status.from,
                        status.to);
    long operations = 0;
    auto step = [&] {
        if (auto value = steps.advance(1)) write_status(status, *value);
        operation_done(operations, status);
    };
    std::vector<std::string> parkedNames = plan.park;
    if (hadList) parkedNames.emplace_back(kFileListName);
    for (const std::string& relative : parkedNames) {
        std::string path = join(directory, relative);
        if (is_plain_file(attributes_of(path)) && !move_file(path, previous, relative, false)) {
            return undo(path + " could not be replaced: it is in use or write-protected");
        }
        step();
    }
    std::set<std::string> movedWhole;
    for (const auto& [key, count] : wholeFolders) {
        const std::string& top = folderNames[key];
        if (MoveFileExW(long_form(join(staging, top)).c_str(), long_form(join(directory, top)).c_str(), 0)) {
            movedWhole.insert(key);
        }
        step();
    }
    for (const InstalledFile& file : incoming) {
        std::size_t slash = file.path.find('\\');
        if (slash != std::string::npos && movedWhole.contains(path_key(file.path.substr(0, slash)))) continue;
        if (!move_file(join(staging, file.path), directory, file.path, false)) {
            return undo(join(directory, file.path) + " could not be written");
        }
        step();
    }
    if (!move_file(join(staging, kFileListName), directory, kFileListName, false)) {
        return undo(join(directory, kFileListName) + " could not be written");
    }
    step();
    if (auto marked = write_whole(join(previous, kCommittedName), "committed\n"); !marked) {
        return undo("Access to " + std::string(directory) + " was denied");
    }
    return {};
}

bool roll_back(std::string_view directory) {
    const std::string previous = previous_folder(directory);
    // Files added by the swap: ours, since the installation refused to start over anything it
    // did not own, and only while they are what the swap placed. An unreadable record means the
    // swap never got past writing it.
    FileList added;
    if (auto text = read_whole(join(previous, kAddedName))) {
        if (auto files = parse_file_list(*text)) added = std::move(*files);
    }
    std::vector<std::string> parked = parked_in(previous);
    DeleteFileW(long_form(join(previous, kCommittedName)).c_str());
    bool whole = true;
    std::set<std::string> restored;
    for (const std::string& relative : parked) {
        restored.insert(path_key(relative));
        if (!move_file(join(previous, relative), directory, relative, true)) whole = false;
    }
    OwnFolder own(directory);
    for (const InstalledFile& file : added) {
        if (restored.contains(path_key(file.path)) || !is_same_content(join(directory, file.path), file)) continue;
        FileDeletion deleted = own.delete_file(file.path);
        if (deleted != FileDeletion::Deleted && deleted != FileDeletion::Absent) whole = false;
    }
    remove_empty_folders(directory, added);
    if (whole) delete_own_tree(previous);
    return whole;
}

void drop_previous(std::string_view directory, const StatusTarget& hook) {
    const std::string previous = previous_folder(directory);
    std::vector<std::string> files = parked_in(previous);
    long operations = 0;
    bool whole = true;
    OwnFolder own(previous);
    for (const std::string& relative : files) {
        FileDeletion deleted = own.delete_file(relative);
        if (deleted != FileDeletion::Deleted && deleted != FileDeletion::Absent) whole = false;
        operation_done(operations, hook);
    }
    // The mark goes last: while an old file is still held it tells the next run that only the
    // clean-up is left.
    if (whole) delete_own_tree(previous);
    // Folders only the old version had, now empty.
    remove_empty_folders(directory, as_list(files));
    delete_own_tree(join(directory, kStagingFolder));
}

Result<void> finish_earlier_update(std::string_view directory) {
    const std::string previous = previous_folder(directory);
    if (exists(previous)) {
        if (!is_plain_folder(attributes_of(previous))) {
            return fail("The folder " + previous + " left by an earlier update could not be removed");
        }
        if (is_committed(previous)) {
            drop_previous(directory);
        } else if (!roll_back(directory)) {
            return fail("An earlier update of " + std::string(directory) +
                        " was cut short and its previous version could not be put back");
        }
        if (exists(previous)) return fail("The folder " + previous + " left by an earlier update could not be removed");
    }
    const std::string staging = join(directory, kStagingFolder);
    if (exists(staging) && !delete_own_tree(staging)) {
        return fail("The folder " + staging + " left by an earlier update could not be removed");
    }
    return {};
}

std::vector<std::string> parked_files_of(std::string_view previous) {
    return parked_in(std::string(previous));
}

Result<void> remove_files(std::string_view directory, const FileList& files, const std::vector<std::string>& keep,
                          const StatusTarget& status) {
    std::set<std::string> kept;
    for (const std::string& name : keep) kept.insert(path_key(name));
    ProgressSteps steps(files.size(), status.from, status.to);
    long operations = 0;
    OwnFolder own(directory);
    for (const InstalledFile& file : files) {
        operation_done(operations, status);
        // A recorded name that is now a folder or a link is no longer the file we installed.
        if (!kept.contains(path_key(file.path)) && own.delete_file(file.path) == FileDeletion::Failed) {
            return fail("Could not remove " + join(directory, file.path));
        }
        if (auto value = steps.advance(1)) write_status(status, *value);
    }
    remove_empty_folders(directory, files);
    return {};
}

bool delete_own_tree(std::string_view folder) {
    return remove_tree(folder).gone;
}

std::vector<std::string> entries_left(std::string_view folder, std::size_t count) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(long_form(join(folder, "*")).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = wide_to_utf8(entry.cFileName);
        if (name != "." && name != "..") names.push_back(std::move(name));
    } while (names.size() < count && FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

std::optional<std::uint64_t> installed_bytes(std::string_view directory) {
    auto list = read_file_list(directory);
    if (!list || !*list) return std::nullopt;
    std::uint64_t bytes = size_on_disk(join(directory, kFileListName));
    for (const auto& file : **list) bytes += size_on_disk(join(directory, file.path));
    return bytes;
}

}  // namespace harrow::plugin
