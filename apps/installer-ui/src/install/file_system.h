#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harrow::install {

// Why a file operation failed, as far as the transaction must tell causes apart: a step that meets
// a link, a name that is taken or a file held open stops the change and puts the old state back,
// and each of those has its own sentence for the user.
enum class FsErrorKind {
    Absent,        // no entry of that name (or the entry a handle was opened on went away)
    Exists,        // the name is taken (or, for a replacing rename, no longer the file expected)
    InUse,         // another process holds the file without sharing it
    AccessDenied,  // read-only, or rights
    NotAFolder,    // a file where a folder was to be opened, or a folder where a file was
    IsLink,        // a symbolic link, junction or mount point: never opened, entered or followed
    DiskFull,
    Unsupported,  // the volume cannot do it (a hard link on FAT)
    Other,
};
struct FsError {
    FsErrorKind kind = FsErrorKind::Other;
    std::string text;  // the system's words, for the log
};
template <class T>
using FsResult = std::expected<T, FsError>;

inline std::unexpected<FsError> fs_fail(FsErrorKind kind, std::string text) {
    return std::unexpected<FsError>(FsError{kind, std::move(text)});
}

// A file's identity on its volume (volume serial number and file index): what tells the file a
// step placed from one somebody put under the same name since.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileId&) const = default;
};

enum class EntryKind { File, Folder, Link };
struct Entry {
    std::string name;  // as the folder spells it
    EntryKind kind = EntryKind::File;
    std::uint64_t size = 0;
    bool read_only = false;
};
struct FileInfo {
    FileId id;
    EntryKind kind = EntryKind::File;
    std::uint64_t size = 0;
    bool read_only = false;
};

// The file system as the file transaction needs it: every operation acts on an open handle or on
// one name relative to an open folder handle, so no step walks a path again that somebody could
// have changed since it was checked. Names are single components; nothing is ever opened through
// a link (opening one reports IsLink). Handles are the seam's own values; every one opened is
// closed. The Win32 implementation maps each call to one ntdll/kernel32 call on handles.
class FileSystem {
public:
    using Handle = std::uint64_t;

    virtual ~FileSystem() = default;

    // An empty name opens `parent` itself again.
    virtual FsResult<Handle> open_folder(Handle parent, std::string_view name) = 0;
    // A new folder; Exists when the name is taken by anything.
    virtual FsResult<Handle> create_folder(Handle parent, std::string_view name) = 0;
    // An existing plain file, for reading, attributes, renaming and deletion (sharing everything).
    virtual FsResult<Handle> open_file(Handle parent, std::string_view name) = 0;
    // A new, empty file open for writing; Exists when the name is taken by anything.
    virtual FsResult<Handle> create_file(Handle parent, std::string_view name) = 0;
    virtual FsResult<void> write(Handle file, std::string_view bytes) = 0;  // appends
    virtual FsResult<void> flush(Handle file) = 0;
    virtual FsResult<std::vector<Entry>> list(Handle folder) = 0;
    virtual FsResult<FileInfo> info(Handle entry) = 0;
    virtual FsResult<std::string> read(Handle file) = 0;    // whole; for small files (lists, journals)
    virtual FsResult<std::string> sha256(Handle file) = 0;  // 64 lower-case hex digits
    virtual FsResult<void> set_read_only(Handle file, bool read_only) = 0;
    // Moves the entry the handle is open on to `to_name` in `to_parent` (same volume). With no
    // `replacing`, the name must be free (a name that differs from the entry's own only in case is
    // the entry itself); with it, the name must hold exactly that file, which is replaced.
    virtual FsResult<void> rename(Handle entry, Handle to_parent, std::string_view to_name,
                                  std::optional<FileId> replacing) = 0;
    // A second name for the file, in `to_parent` (same volume).
    virtual FsResult<void> link(Handle file, Handle to_parent, std::string_view to_name) = 0;
    // Deletes the file, or the empty folder, the handle is open on.
    virtual FsResult<void> remove(Handle entry) = 0;
    virtual void close(Handle handle) = 0;
};

}  // namespace harrow::install
