// Win32 (kernel32): the file system's answers for the directory rules, and the folders a run makes.
#include "windows_directories.h"

#include <windows.h>

#include <algorithm>

#include "common/path_rules.h"
#include "common/utf.h"

namespace harrow::plugin {
namespace {

// Drives and shares that do not answer count as missing too, not just absent names: a path on an
// empty card reader or an unreachable server makes kind() report Missing instead of Directory.
bool is_missing_error(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_DRIVE ||
           code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME || code == ERROR_NOT_READY;
}

}  // namespace

std::wstring long_form(std::string_view path) {
    std::wstring wide = utf8_to_wide(path);
    if (wide.size() < MAX_PATH || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
    // A share needs the UNC form: \\server\share\x loses its two leading backslashes and becomes
    // \\?\UNC\server\share\x.
    if (wide.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + wide.substr(2);
    return L"\\\\?\\" + wide;
}

std::optional<std::string> WindowsLookup::full_path(std::string_view path) {
    std::wstring wide = utf8_to_wide(path);
    if (wide.empty()) return std::nullopt;
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The result means two things: the length without the terminator when the text fits,
        // otherwise the size needed with it. For a 300-character result the first call returns
        // 301, the buffer grows to 301, and the second call returns 300, which is below 301 and so
        // accepted. The loop is bounded because the answer can change between calls.
        DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return wide_to_utf8(buffer);
        }
        buffer.assign(length, L'\0');
    }
    return std::nullopt;
}

EntryKind WindowsLookup::kind(std::string_view path) {
    DWORD attributes = GetFileAttributesW(long_form(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Anything but "not there" (access denied, say) is left for the creation to report.
        return is_missing_error(GetLastError()) ? EntryKind::Missing : EntryKind::Directory;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Directory : EntryKind::Other;
}

std::optional<FileIdentity> WindowsLookup::identity(std::string_view path) {
    // Access 0 is enough to read the identity and works on files opened by others. Links are
    // followed here, so a junction and its target give the same identity.
    HANDLE handle = CreateFileW(long_form(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    BOOL read = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!read) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

Result<std::vector<std::string>> create_directories(std::string_view path) {
    std::vector<std::size_t> lengths = ancestor_lengths(path, PathStyle::Windows);
    // Outermost first, since CreateDirectoryW makes a single level and fails when the parent is
    // missing.
    std::reverse(lengths.begin(), lengths.end());
    std::vector<std::string> created;
    for (std::size_t length : lengths) {
        std::string folder(path.substr(0, length));
        if (!parent_path(folder, PathStyle::Windows)) continue;  // a root is never made
        if (CreateDirectoryW(long_form(folder).c_str(), nullptr)) {
            created.push_back(folder);
            continue;
        }
        // Saved at once, because the attribute query below would overwrite the thread's last
        // error.
        DWORD code = GetLastError();
        DWORD attributes = GetFileAttributesW(long_form(folder).c_str());
        // A folder that is already there is accepted but not added to the list, so a later
        // remove_created() leaves it alone.
        if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        remove_created(created);
        if (code == ERROR_ALREADY_EXISTS) return fail(folder + " is a file, not a folder");
        return fail(folder + ": " + system_error_text(code));
    }
    return created;
}

void remove_created(const std::vector<std::string>& created) {
    // Backwards through a list that is outermost first, so a child goes before its parent and the
    // parent can be empty by its turn.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        std::wstring folder = long_form(*it);
        DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        RemoveDirectoryW(folder.c_str());  // fails, as it should, on a folder that is not empty
    }
}

bool can_write_in(std::string_view directory) {
    std::string name = std::string(directory);
    if (!name.ends_with('\\')) name += '\\';
    // The process id keeps two processes testing the same folder from using the same file.
    name += ".corvane-write-test-" + std::to_string(GetCurrentProcessId());
    std::wstring file = long_form(name);
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL wrote = WriteFile(handle, "Corvane Launcher", 16, &written, nullptr);
    // The result of closing counts as well as that of writing, and the file is deleted whether or
    // not the write succeeded.
    BOOL closed = CloseHandle(handle);
    DeleteFileW(file.c_str());
    return wrote && closed && written == 16;
}

std::string system_error_text(unsigned long code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast,
    // and LocalFree must release it. IGNORE_INSERTS is needed because no arguments are given for
    // placeholders such as %1 in a message.
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length && text ? std::wstring(text, length) : std::wstring();
    if (text) LocalFree(text);
    while (!message.empty() && iswspace(message.back())) message.pop_back();
    // The line break that system messages end with is gone by now: code 5 gives "Access is denied.
    // (os error 5)" on an English system. A code without a message leaves only the part in
    // brackets.
    return wide_to_utf8(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace harrow::plugin
