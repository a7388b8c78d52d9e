// Win32 (ntdll and kernel32 on handles): the file transaction's file system.
#include "windows_file_system.h"

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/utf.h"
#include "engine/sha256.h"
#include "windows_directories.h"
#include "windows_handles.h"

// Listing a folder by its handle (ntdll; winternl.h leaves it out).
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE routine, PVOID context,
                                               PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS information_class, BOOLEAN single_entry,
                                               PUNICODE_STRING name, BOOLEAN restart);

namespace harrow::plugin {
namespace {

using install::EntryKind;
using install::FileId;
using install::fs_fail;
using install::FsErrorKind;

// The ntdll status codes the transaction tells apart (ntstatus.h, which windows.h leaves out).
constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000FL);
// The cast to the signed NTSTATUS matters: these values become negative, which is how NT_SUCCESS
// tells them from success and how they compare equal to what ntdll returns.
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022L);
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034L);
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035L);
constexpr NTSTATUS kPathNotFound = static_cast<NTSTATUS>(0xC000003AL);
constexpr NTSTATUS kSharingViolation = static_cast<NTSTATUS>(0xC0000043L);
constexpr NTSTATUS kDeletePending = static_cast<NTSTATUS>(0xC0000056L);
constexpr NTSTATUS kDiskFull = static_cast<NTSTATUS>(0xC000007FL);
constexpr NTSTATUS kFileIsADirectory = static_cast<NTSTATUS>(0xC00000BAL);
constexpr NTSTATUS kNotSupported = static_cast<NTSTATUS>(0xC00000BBL);
constexpr NTSTATUS kNotSameDevice = static_cast<NTSTATUS>(0xC00000D4L);
constexpr NTSTATUS kNotADirectory = static_cast<NTSTATUS>(0xC0000103L);
constexpr NTSTATUS kCannotDelete = static_cast<NTSTATUS>(0xC0000121L);
constexpr NTSTATUS kInvalidDeviceRequest = static_cast<NTSTATUS>(0xC0000010L);
constexpr NTSTATUS kStoppedOnSymlink = static_cast<NTSTATUS>(0x8000002DL);
// Not a fault but the normal end of a listing; list() tests for it before NT_SUCCESS, which would
// treat it as a failure.
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
// Must stay paired with FILE_ID_BOTH_DIR_INFO, the record list() reads from the buffer; another
// class would lay the entries out differently.
constexpr auto kFileIdBothDirectoryInformation = static_cast<FILE_INFORMATION_CLASS>(37);

constexpr ULONG kOpen = 1;    // FILE_OPEN
constexpr ULONG kCreate = 2;  // FILE_CREATE
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A folder held open is not shared for deletion: nobody can rename it away (and put a link in its
// place) while the transaction works in it. The transaction's own further handles on a folder it
// holds are duplicates of the first (duplicate_open_folder), which no share mode stands between.
constexpr ULONG kShareFolder = FILE_SHARE_READ | FILE_SHARE_WRITE;

// An entry waiting for its deletion counts as absent, though its name is freed only when the last
// handle on it closes. Both kinds of mismatch, a file where a folder was asked for and the
// reverse, come out as NotAFolder.
FsErrorKind kind_of_status(NTSTATUS status) {
    switch (status) {
        case kNoSuchFile:
        case kNameNotFound:
        case kPathNotFound:
        case kDeletePending: return FsErrorKind::Absent;
        case kNameCollision: return FsErrorKind::Exists;
        case kSharingViolation: return FsErrorKind::InUse;
        case kAccessDenied:
        case kCannotDelete: return FsErrorKind::AccessDenied;
        case kFileIsADirectory:
        case kNotADirectory: return FsErrorKind::NotAFolder;
        case kDiskFull: return FsErrorKind::DiskFull;
        case kNotSupported:
        case kNotSameDevice:
        case kInvalidDeviceRequest: return FsErrorKind::Unsupported;
        case kStoppedOnSymlink: return FsErrorKind::IsLink;
        default: return FsErrorKind::Other;
    }
}

// The kind is taken from the status itself, as the Win32 code is coarser: a pending deletion turns
// into ERROR_ACCESS_DENIED there, which would hide that the entry is on its way out. The Win32
// code serves the message only.
std::unexpected<install::FsError> status_failure(NTSTATUS status) {
    return fs_fail(kind_of_status(status), system_error_text(RtlNtStatusToDosError(status)));
}

FsErrorKind kind_of_error(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return FsErrorKind::Absent;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return FsErrorKind::Exists;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return FsErrorKind::InUse;
        case ERROR_ACCESS_DENIED: return FsErrorKind::AccessDenied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return FsErrorKind::DiskFull;
        case ERROR_NOT_SUPPORTED:
        case ERROR_NOT_SAME_DEVICE: return FsErrorKind::Unsupported;
        default: return FsErrorKind::Other;
    }
}

// Call it directly after the failing function, before any cleanup: a call such as CloseHandle may
// replace the thread's last error.
std::unexpected<install::FsError> last_error_failure() {
    DWORD code = GetLastError();
    return fs_fail(kind_of_error(code), system_error_text(code));
}

HANDLE handle_of(install::FileSystem::Handle handle) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
}
install::FileSystem::Handle value_of(HANDLE handle) {
    return static_cast<install::FileSystem::Handle>(reinterpret_cast<std::uintptr_t>(handle));
}

// A single component: no separator, no stream, not "." or ".."; the planner only ever names
// entries that way, so anything else is a fault to refuse rather than a path to walk.
bool plain_name(std::wstring_view name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    return name.find_first_of(L"\\/:") == std::wstring_view::npos;
}

// The UNICODE_STRING points into text, so the object must outlive the call that uses it and must
// not be copied or moved: the copy's string would still point at the first object's text. Lengths
// are in bytes without a terminator, so "app" has Length 6.
struct UnicodeName {
    std::wstring text;
    UNICODE_STRING string{};
    explicit UnicodeName(std::wstring name) : text(std::move(name)) {
        string.Buffer = text.data();
        string.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
        string.MaximumLength = string.Length;
    }
};

// FILE_RENAME_INFORMATION and FILE_LINK_INFORMATION share this layout: the name follows the header.
std::vector<unsigned char> rename_block(bool replace, HANDLE root, const std::wstring& name) {
    // Sized from the offset of FileName, not from sizeof, which would include the placeholder
    // character and padding. The name "a.txt" adds 10 bytes, and no terminator is stored because
    // FileNameLength gives the end.
    std::vector<unsigned char> block(offsetof(FILE_RENAME_INFORMATION, FileName) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(block.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    // The name is resolved relative to this open folder, so the destination does not depend on
    // what a full path leads to at that moment.
    info->RootDirectory = root;
    info->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
    return block;
}

}  // namespace

// paths_ owns each handle given out, so those the caller did not close are closed here. close() is
// not used because it erases from the map being walked.
WindowsFileSystem::~WindowsFileSystem() {
    for (const auto& [handle, opened] : paths_) CloseHandle(handle_of(handle));
}

// The one place that opens by full path; open_child() starts from a handle already held. A link in
// the given path is followed, and the path recorded is the one the handle really has. DELETE is
// not asked for, so this handle cannot rename or remove the root.
install::FsResult<WindowsFileSystem::Handle> WindowsFileSystem::open_root(std::string_view path) {
    HANDLE handle = CreateFileW(utf8_to_wide(path).c_str(),
                                FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareFolder,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_error_failure();
    std::wstring final = final_path(handle);
    if (final.empty()) {
        // Taken before CloseHandle, which could change the last error.
        auto failure = last_error_failure();
        CloseHandle(handle);
        return failure;
    }
    paths_[value_of(handle)] = Opened{std::move(final), true};
    return value_of(handle);
}

// Opening a held folder a second time with DELETE access would be a sharing violation, because the
// first handle does not share deletion. The copy gets its own entry in paths_ and must be closed
// separately. When nothing matches or the duplication fails, open_child() goes on to a real open.
std::optional<WindowsFileSystem::Handle> WindowsFileSystem::duplicate_open_folder(const std::wstring& path) {
    for (const auto& [handle, opened] : paths_) {
        if (!opened.folder || !same_path(opened.path, path)) continue;
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), handle_of(handle), GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            return std::nullopt;
        }
        // Adding to the map while looping over it is acceptable only because the function returns
        // right afterwards.
        paths_[value_of(copy)] = Opened{opened.path, true};
        return value_of(copy);
    }
    return std::nullopt;
}

// Works in four steps: check the name, reuse a folder already held, open or create relative to the
// parent's handle, then verify that the result lies where it was expected. Only a handle that
// passes the last step enters paths_, and the other methods rely on that.
install::FsResult<WindowsFileSystem::Handle> WindowsFileSystem::open_child(Handle parent, std::string_view name,
                                                                           Want want, How how) {
    auto parent_path = paths_.find(parent);
    if (parent_path == paths_.end()) return fs_fail(FsErrorKind::Other, "not an open folder");
    std::wstring wide = utf8_to_wide(name);
    // An empty name means the parent folder itself, which can be opened again but neither created
    // nor treated as a file.
    if (name.empty()) {
        if (how == How::Create || want == Want::File) return fs_fail(FsErrorKind::Other, "an empty name");
    } else if (!plain_name(wide)) {
        return fs_fail(FsErrorKind::Other, "not a single name: " + std::string(name));
    }
    std::wstring expected = parent_path->second.path;
    if (!name.empty()) {
        if (!expected.empty() && expected.back() != L'\\') expected += L'\\';
        expected += wide;
    }
    // Only for opening: a create must reach the system so that an existing folder is reported as
    // Exists instead of being handed back.
    if (want == Want::Folder && how == How::Open) {
        if (auto again = duplicate_open_folder(expected)) return *again;
    }
    UnicodeName object(wide);
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    // With a root handle the name is looked up in that very folder, whatever its path has become
    // since.
    attributes.RootDirectory = handle_of(parent);
    attributes.ObjectName = &object.string;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    IO_STATUS_BLOCK io{};
    // Each right serves a later call on the handle: DELETE for rename() and remove(),
    // FILE_WRITE_ATTRIBUTES for set_read_only(), and SYNCHRONIZE because synchronous handles
    // require it.
    ACCESS_MASK access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
    // Synchronous mode makes each call finish before it returns, so status blocks and buffers on
    // the stack stay valid for as long as they are needed. FILE_OPEN_REPARSE_POINT opens a link
    // itself, which lets the attribute check below see it.
    ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT;
    ULONG share = kShareAll;
    if (want == Want::Folder) {
        access |= FILE_LIST_DIRECTORY | FILE_TRAVERSE;
        // Makes the system refuse a file under this name; FILE_NON_DIRECTORY_FILE below does the
        // same for a folder. Neither case needs a separate check beforehand, which could be out of
        // date by the time of the open.
        options |= FILE_DIRECTORY_FILE;
        share = kShareFolder;
    } else {
        // Asked for on new files as well, so that read() and sha256() can check what was written
        // through the same handle.
        access |= FILE_READ_DATA;
        options |= FILE_NON_DIRECTORY_FILE;
        // A file this program writes is not shared for writing while it is being written.
        if (how == How::Create) {
            access |= FILE_WRITE_DATA | FILE_APPEND_DATA;
            share = FILE_SHARE_READ | FILE_SHARE_DELETE;
        }
    }
    HANDLE handle = nullptr;
    // kCreate fails when the name is taken and kOpen when it is missing, so an existing file is
    // never truncated or overwritten here.
    NTSTATUS status = NtCreateFile(&handle, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                                   how == How::Create ? kCreate : kOpen, options, nullptr, 0);
    if (!NT_SUCCESS(status)) return status_failure(status);
    DWORD entry_attributes = attributes_on(handle);
    std::wstring final = final_path(handle);
    // A reparse point is never entered or acted on; and under Wine, which opens a link's target
    // even when told not to, the final path shows where the handle really is.
    if (entry_attributes == INVALID_FILE_ATTRIBUTES || (entry_attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        final.empty() || !same_path(final, expected)) {
        // Unreadable attributes or an unknown final path are refused in the same way as a link: a
        // handle whose place cannot be confirmed is not given out.
        CloseHandle(handle);
        return fs_fail(FsErrorKind::IsLink, "a link or junction: " + std::string(name));
    }
    // From here on close() or the destructor releases the handle. The folder flag is what lets
    // duplicate_open_folder() find it.
    paths_[value_of(handle)] = Opened{std::move(final), want == Want::Folder};
    return value_of(handle);
}

install::FsResult<WindowsFileSystem::Handle> WindowsFileSystem::open_folder(Handle parent, std::string_view name) {
    return open_child(parent, name, Want::Folder, How::Open);
}
install::FsResult<WindowsFileSystem::Handle> WindowsFileSystem::create_folder(Handle parent, std::string_view name) {
    return open_child(parent, name, Want::Folder, How::Create);
}
// The handle can read, rename and delete but not write data; write() and flush() need one from
// create_file().
install::FsResult<WindowsFileSystem::Handle> WindowsFileSystem::open_file(Handle parent, std::string_view name) {
    return open_child(parent, name, Want::File, How::Open);
}
install::FsResult<WindowsFileSystem::Handle> WindowsFileSystem::create_file(Handle parent, std::string_view name) {
    return open_child(parent, name, Want::File, How::Create);
}

// Continues at the handle's current position, so consecutive calls append to each other.
install::FsResult<void> WindowsFileSystem::write(Handle file, std::string_view bytes) {
    while (!bytes.empty()) {
        // At most 1 MiB at a time, which also keeps the cast to DWORD exact: 2.5 MiB goes out as
        // 1, 1 and 0.5 MiB.
        DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(handle_of(file), bytes.data(), piece, &written, nullptr)) return last_error_failure();
        // A success that wrote nothing would otherwise repeat forever. A partial write is fine,
        // since only the bytes really written are dropped from the front.
        if (written == 0) return fs_fail(FsErrorKind::DiskFull, "nothing was written");
        bytes.remove_prefix(written);
    }
    return {};
}

install::FsResult<void> WindowsFileSystem::flush(Handle file) {
    if (!FlushFileBuffers(handle_of(file))) return last_error_failure();
    return {};
}

install::FsResult<std::vector<install::Entry>> WindowsFileSystem::list(Handle folder) {
    // Each listing through a new open of the folder (relative to itself): Wine keeps the first
    // listing of an open folder and answers a restarted one from it, so entries made or removed
    // since would be missed or reported.
    UnicodeName itself(L"");
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.RootDirectory = handle_of(folder);
    attributes.ObjectName = &itself.string;
    IO_STATUS_BLOCK opened{};
    HANDLE own = nullptr;
    // Must share deletion: the handles from open_child() hold DELETE access, and an open that does
    // not allow for it fails with a sharing violation. For the same reason it asks only for
    // listing, as those handles do not share deletion themselves.
    NTSTATUS status =
        NtCreateFile(&own, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes, &opened, nullptr, 0, kShareAll, kOpen,
                     FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    if (!NT_SUCCESS(status)) return status_failure(status);
    // This handle is not in paths_, so neither close() nor the destructor knows it; the guard
    // closes it on each way out, errors included.
    struct Closer {
        HANDLE handle;
        ~Closer() { CloseHandle(handle); }
    } closer{own};
    UnicodeName everything(L"*");
    std::vector<install::Entry> entries;
    std::vector<unsigned char> buffer(64 * 1024);
    bool first = true;
    for (;;) {
        IO_STATUS_BLOCK io{};
        // Each call fills the buffer with as many entries as fit. The pattern and the restart go
        // with the first call only; later calls carry on from where the last one stopped, while
        // restarting each time would never reach the end.
        status = NtQueryDirectoryFile(own, nullptr, nullptr, nullptr, &io, buffer.data(),
                                      static_cast<ULONG>(buffer.size()), kFileIdBothDirectoryInformation, FALSE,
                                      first ? &everything.string : nullptr, first ? TRUE : FALSE);
        first = false;
        if (status == kNoMoreFiles) break;
        if (!NT_SUCCESS(status)) return status_failure(status);
        std::size_t offset = 0;
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
            // The name has no terminator and its length is in bytes: 14 bytes make 7 characters.
            std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                install::Entry entry;
                entry.name = wide_to_utf8(name);
                // Tested before the directory bit, because a junction carries both and would
                // otherwise be listed as a folder to walk into.
                if (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                    entry.kind = EntryKind::Link;
                } else if (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    entry.kind = EntryKind::Folder;
                } else {
                    entry.kind = EntryKind::File;
                    entry.size = static_cast<std::uint64_t>(info->EndOfFile.QuadPart);
                }
                entry.read_only = (info->FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
                entries.push_back(std::move(entry));
            }
            // The offset counts from the current entry, not from the start of the buffer, and 0
            // marks the last entry of this batch.
            if (info->NextEntryOffset == 0) break;
            offset += info->NextEntryOffset;
        }
    }
    return entries;
}

install::FsResult<install::FileInfo> WindowsFileSystem::info(Handle entry) {
    BY_HANDLE_FILE_INFORMATION by_handle{};
    if (!GetFileInformationByHandle(handle_of(entry), &by_handle)) return last_error_failure();
    install::FileInfo info;
    // Volume serial number plus the 64-bit file index, which rename() compares to recognise a file
    // whatever its name. The high half is widened before the shift: high 1 and low 2 give
    // 4294967298.
    info.id = FileId{by_handle.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(by_handle.nFileIndexHigh) << 32) | by_handle.nFileIndexLow};
    // As in list(), the link test comes first, since a link to a folder has the directory bit too.
    if (by_handle.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        info.kind = EntryKind::Link;
    } else if (by_handle.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        info.kind = EntryKind::Folder;
    } else {
        info.kind = EntryKind::File;
        info.size = (static_cast<std::uint64_t>(by_handle.nFileSizeHigh) << 32) | by_handle.nFileSizeLow;
    }
    info.read_only = (by_handle.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return info;
}

install::FsResult<std::string> WindowsFileSystem::read(Handle file) {
    // Back to the start, as write() and sha256() leave the position wherever they stopped. The
    // content is gathered in memory, so this suits small files.
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_of(file), start, nullptr, FILE_BEGIN)) return last_error_failure();
    std::string text;
    std::vector<char> buffer(64 * 1024);
    DWORD got = 0;
    while (ReadFile(handle_of(file), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        text.append(buffer.data(), got);
    }
    if (GetLastError() != ERROR_SUCCESS && GetLastError() != ERROR_HANDLE_EOF && got != 0) return last_error_failure();
    return text;
}

// Hashes through the open handle, not by name, so the bytes are those of the very file held. It
// goes in 64 KiB pieces, which keeps memory use constant for large files, and leaves the position
// at the end.
install::FsResult<std::string> WindowsFileSystem::sha256(Handle file) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_of(file), start, nullptr, FILE_BEGIN)) return last_error_failure();
    Sha256 hash;
    std::vector<char> buffer(64 * 1024);
    DWORD got = 0;
    for (;;) {
        if (!ReadFile(handle_of(file), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            return last_error_failure();
        }
        // A successful read of zero bytes is the end of the file; a failed read has already
        // returned above.
        if (got == 0) break;
        hash.update(buffer.data(), got);
    }
    return hash.hex_digest();
}

install::FsResult<void> WindowsFileSystem::set_read_only(Handle file, bool read_only) {
    FILE_BASIC_INFO basic{};
    // The present attributes are read first so that only the read-only bit changes and others,
    // such as hidden, are kept.
    if (!GetFileInformationByHandleEx(handle_of(file), FileBasicInfo, &basic, sizeof basic))
        return last_error_failure();
    DWORD attributes = basic.FileAttributes;
    attributes = read_only ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
    // Zero would mean "leave the attributes alone". Clearing the bit on a file that has only
    // FILE_ATTRIBUTE_READONLY (1 becomes 0) would then do nothing, so the explicit normal
    // attribute is set instead.
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    FILE_BASIC_INFO change{};  // zero times: left as they are
    change.FileAttributes = attributes;
    if (!SetFileInformationByHandle(handle_of(file), FileBasicInfo, &change, sizeof change))
        return last_error_failure();
    return {};
}

// Moves the entry by its handle, which needs the DELETE access open_child() asks for. Without
// replacing, a name already taken fails as Exists; a destination on another volume fails as
// Unsupported, as nothing is copied.
install::FsResult<void> WindowsFileSystem::rename(Handle entry, Handle to_parent, std::string_view to_name,
                                                  std::optional<install::FileId> replacing) {
    std::wstring wide = utf8_to_wide(to_name);
    if (!plain_name(wide) || !paths_.contains(to_parent)) return fs_fail(FsErrorKind::Other, "not a single name");
    if (replacing) {
        // Only the very file the plan kept may be replaced: anything else under that name (a
        // user's file, a link put there since) stops the step.
        auto target = open_file(to_parent, to_name);
        if (!target) return std::unexpected(target.error());
        auto target_info = info(*target);
        // Closed before either result is examined, so that no path leaks it, and before the
        // rename, since an open handle on the target can make the system refuse to replace it.
        close(*target);
        if (!target_info) return std::unexpected(target_info.error());
        if (target_info->id != *replacing) return fs_fail(FsErrorKind::Exists, "no longer the file expected");
    }
    auto block = rename_block(replacing.has_value(), handle_of(to_parent), wide);
    IO_STATUS_BLOCK io{};
    NTSTATUS status = NtSetInformationFile(handle_of(entry), &io, block.data(), static_cast<ULONG>(block.size()),
                                           FileRenameInformation);
    if (!NT_SUCCESS(status)) return status_failure(status);
    // Every handle on the entry, and on what a renamed folder holds, now has another path.
    auto renamed = paths_.find(entry);
    if (renamed != paths_.end()) {
        // A copy, not a reference: the loop below overwrites this very entry and still needs the
        // old path for the rest.
        const std::wstring before = renamed->second.path;
        const std::wstring after = final_path(handle_of(entry));
        // Without this, open_child() would build its expected path from the old name and refuse
        // the result as a link. With C:\Apps\old renamed to C:\Apps\new, a handle on
        // C:\Apps\old\bin becomes C:\Apps\new\bin, while C:\Apps\older stays, because the
        // character after the matching part is not a backslash.
        for (auto& [handle, opened] : paths_) {
            if (same_path(opened.path, before)) {
                opened.path = after;
            } else if (opened.path.size() > before.size() && opened.path[before.size()] == L'\\' &&
                       same_path(opened.path.substr(0, before.size()), before)) {
                opened.path = after + opened.path.substr(before.size());
            }
        }
    }
    return {};
}

// Gives the file a second name on the same volume; both names then have the same FileId and share
// their content. It never replaces: a name already in use fails as Exists. The path recorded for
// the handle stays that of the first name.
install::FsResult<void> WindowsFileSystem::link(Handle file, Handle to_parent, std::string_view to_name) {
    std::wstring wide = utf8_to_wide(to_name);
    if (!plain_name(wide) || !paths_.contains(to_parent)) return fs_fail(FsErrorKind::Other, "not a single name");
    auto block = rename_block(false, handle_of(to_parent), wide);
    IO_STATUS_BLOCK io{};
    NTSTATUS status = NtSetInformationFile(handle_of(file), &io, block.data(), static_cast<ULONG>(block.size()),
                                           static_cast<FILE_INFORMATION_CLASS>(11));  // FileLinkInformation
    if (!NT_SUCCESS(status)) return status_failure(status);
    return {};
}

// Only marks the entry; it disappears once the last handle on it closes, so the caller has to
// close() it before the name is free again. A folder must be empty, and a read-only file is
// refused until set_read_only() has cleared the bit.
install::FsResult<void> WindowsFileSystem::remove(Handle entry) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(handle_of(entry), FileDispositionInfo, &disposition, sizeof disposition)) {
        return last_error_failure();
    }
    return {};
}

void WindowsFileSystem::close(Handle handle) {
    // A handle that is not in paths_ is ignored, so closing the same one twice in a row does not
    // reach CloseHandle again.
    if (paths_.erase(handle) > 0) CloseHandle(handle_of(handle));
}

}  // namespace harrow::plugin
