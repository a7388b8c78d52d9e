// Win32 (kernel32): deletion through handles opened without following links.
#include "windows_handles.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "common/utf.h"
#include "owned_handle.h"
#include "windows_directories.h"

namespace harrow::plugin {
namespace {

// Opened as the entry itself, not what a link in its place names: the deletion needs DELETE and
// the attributes; a folder also its listing.
OwnedHandle open_entry(const std::wstring& path, bool folder) {
    // FILE_WRITE_ATTRIBUTES is needed because mark_for_deletion may have to clear the read-only
    // bit on this same handle.
    DWORD access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
    if (folder) access |= FILE_LIST_DIRECTORY;
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory at all. Sharing
    // everything, deletion included, keeps this open from blocking other openers.
    return OwnedHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
}

// Only sets the delete disposition: the entry goes when its last handle closes, so a caller must
// close its own before asking whether the path still exists. The result is that of the disposition
// alone; a read-only bit that could not be cleared shows up as a refusal there.
bool mark_for_deletion(HANDLE handle, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic{};  // zero times: left as they are
        basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
        // Zero in FileAttributes means "leave unchanged", as with the times. A file whose only
        // attribute is read-only (0x1) would come out as 0 and keep the bit; FILE_ATTRIBUTE_NORMAL
        // really clears it.
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// An entry opened and checked: what it is, with the handle the deletion acts on.
struct OpenedEntry {
    // An entry that could not be opened keeps these defaults: an invalid handle, kind Other and
    // INVALID_FILE_ATTRIBUTES.
    OwnedHandle handle;
    HandleEntry kind = HandleEntry::Other;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    std::wstring path;  // its final path, as its own children are checked against
};

// EXPECTED is the final path the entry must have: its folder's final path and its listed name.
OpenedEntry open_checked(const std::wstring& expected, bool folder) {
    // Attributes and final path are both read from the handle just opened, so the kind describes
    // the very object a later deletion acts on, whatever its name leads to by then. An empty
    // EXPECTED, as expected_final_path gives on failure, does not open and yields the defaults.
    OpenedEntry entry;
    entry.handle = open_entry(expected, folder);
    if (!entry.handle.valid()) return entry;
    entry.attributes = attributes_on(entry.handle.get());
    entry.path = final_path(entry.handle.get());
    entry.kind = classify_entry(entry.attributes, same_path(entry.path, expected));
    return entry;
}

struct ListedEntry {
    std::wstring name;
    DWORD attributes;
};

// The folder's entries, read from its handle.
std::vector<ListedEntry> list_folder(HANDLE folder) {
    // The whole listing is collected before the caller deletes anything, so deletions do not
    // disturb the enumeration. The end of the listing and an error both end the loop, with the
    // entries read up to then returned.
    std::vector<ListedEntry> entries;
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));  // the records need 8-byte alignment
    FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, request, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)))) {
        // The restart class makes the first call begin at the first entry; later calls must use
        // the plain class, or they would read the same first batch forever.
        request = FileIdBothDirectoryInfo;
        auto* record = reinterpret_cast<const unsigned char*>(buffer.data());
        while (true) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
            // The name is not null-terminated and its length counts bytes: a FileNameLength of 10
            // is five characters.
            std::wstring name(info->FileName, info->FileNameLength / sizeof(WCHAR));
            if (name != L"." && name != L"..") entries.push_back({std::move(name), info->FileAttributes});
            if (info->NextEntryOffset == 0) break;
            // The offset counts from the current record, not from the start of the buffer.
            record += info->NextEntryOffset;
        }
    }
    return entries;
}

// A drive root's final path already ends in a backslash, as in `\\?\C:\`; a second one would make
// the path differ from the child's own final path in same_path.
std::wstring child_path(const std::wstring& folder, const std::wstring& name) {
    return folder.ends_with(L'\\') ? folder + name : folder + L'\\' + name;
}

// Empties an opened, checked folder: files deleted, plain folders emptied and removed, anything
// else left (and reported).
void empty_folder(const OpenedEntry& folder, const BeforeDelete& hook, bool& links_left) {
    for (const ListedEntry& listed : list_folder(folder.handle.get())) {
        std::wstring expected = child_path(folder.path, listed.name);
        // The listed attributes only choose the access to ask for. What is done with the entry
        // depends on the kind read from its handle, which may differ if the entry was replaced
        // after the listing.
        OpenedEntry entry = open_checked(expected, (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        if (!entry.handle.valid()) continue;  // gone meanwhile, or held: the next pass sees it again
        // Runs for links too, and after the kind is settled, so a swap made inside the hook
        // changes neither the decision nor the object deleted.
        if (hook) hook(wide_to_utf8(expected));
        switch (entry.kind) {
            case HandleEntry::Folder:
                empty_folder(entry, hook, links_left);
                // The result is not needed: remove_tree judges by whether the root still exists.
                mark_for_deletion(entry.handle.get(), entry.attributes);  // refused while not empty
                break;
            case HandleEntry::File: mark_for_deletion(entry.handle.get(), entry.attributes); break;
            case HandleEntry::Other: links_left = true; break;
        }
    }
}

// The final path PATH must have: its parent's final path (the parent may be reached through a
// link; only the entry itself may not be one) and its own last name.
std::wstring expected_final_path(std::string_view path) {
    // Example: if `C:\link` leads to `D:\real`, then `C:\link\app\` loses its last backslash, the
    // parent's final path is `\\?\D:\real`, and the result is `\\?\D:\real\app`. Every failure
    // gives an empty string, which open_checked cannot open.
    std::wstring wide = long_form(path);
    while (wide.size() > 1 && wide.ends_with(L'\\')) wide.pop_back();
    std::size_t slash = wide.rfind(L'\\');
    if (slash == std::wstring::npos) return {};
    // Without FILE_FLAG_OPEN_REPARSE_POINT this open follows links, as wanted for the parent. The
    // substring keeps its backslash so that a drive root stays a root and does not become a bare
    // drive name.
    OwnedHandle parent(CreateFileW(wide.substr(0, slash + 1).c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parent.valid()) return {};
    std::wstring folder = final_path(parent.get());
    if (folder.empty()) return {};
    return child_path(folder, wide.substr(slash + 1));
}

bool exists(std::string_view path) {
    // Asks about the entry itself: a link counts as existing even when its target is gone.
    return GetFileAttributesW(long_form(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::wstring final_path(void* handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        // When the buffer is too small the call returns the size needed, terminator included; on
        // success it returns the length without it. A 299-character path therefore gives 300
        // first, the buffer grows to 301, and the second attempt returns 299 and fits.
        DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
    return {};
}

bool same_path(const std::wstring& a, const std::wstring& b) {
    // An empty path, meaning a final path that could not be read, matches nothing, not even
    // another empty one.
    return !a.empty() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::string join(std::string_view directory, std::string_view relative) {
    std::string path(directory);
    if (!path.ends_with('\\')) path += '\\';
    path += relative;
    return path;
}

// The second query is a fallback for when the first is not answered; either reports the reparse
// bit that classify_entry depends on.
unsigned long attributes_on(void* handle) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return tag.FileAttributes;
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return basic.FileAttributes;
    return INVALID_FILE_ATTRIBUTES;
}

HandleEntry classify_entry(unsigned long attributes, bool in_place) {
    // The reparse bit has to be tested before the directory bit, because a junction carries both:
    // 0x410 is Other, while 0x10 is a Folder and 0x20 a File.
    if (attributes == INVALID_FILE_ATTRIBUTES || !in_place || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return HandleEntry::Other;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? HandleEntry::Folder : HandleEntry::File;
}

std::string_view entry_word(HandleEntry entry) {
    switch (entry) {
        case HandleEntry::Folder: return "dir";
        case HandleEntry::File: return "file";
        case HandleEntry::Other: break;
    }
    return "link";
}

HandleEntry entry_at(std::string_view path, unsigned long& attributes) {
    std::wstring expected = expected_final_path(path);
    OpenedEntry entry = open_checked(expected, true);
    // A file normally opens on the first try too, as FILE_LIST_DIRECTORY is the same bit as the
    // right to read a file's data. This second try asks for less and so still reaches a file whose
    // data may not be read.
    if (!entry.handle.valid()) entry = open_checked(expected, false);
    attributes = entry.attributes;
    return entry.kind;
}

OwnFolder::OwnFolder(std::string_view path) : path_(path) {
    OwnedHandle folder(CreateFileW(long_form(path).c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Taken once: later calls open entries below this final path, even if a link on the way to the
    // folder is changed afterwards.
    if (folder.valid()) final_ = final_path(folder.get());
}

FileDeletion OwnFolder::delete_file(std::string_view relative, const BeforeDelete& hook) const {
    std::string path = path_.ends_with('\\') ? path_ + std::string(relative) : path_ + '\\' + std::string(relative);
    // Asked before final_ is looked at, so a file below a folder that does not exist is Absent,
    // not Failed.
    if (!exists(path)) return FileDeletion::Absent;
    if (final_.empty()) return FileDeletion::Failed;
    // RELATIVE may have several parts. If `a` in `a\b` is a link, the handle's final path is not
    // the expected one, the kind becomes Other and the result is NotPlain.
    OpenedEntry entry = open_checked(child_path(final_, utf8_to_wide(relative)), false);
    if (!entry.handle.valid()) return exists(path) ? FileDeletion::Failed : FileDeletion::Absent;
    if (entry.kind != HandleEntry::File) return FileDeletion::NotPlain;
    if (hook) hook(path);
    if (!mark_for_deletion(entry.handle.get(), entry.attributes)) return FileDeletion::Failed;
    // Our own handle would otherwise keep the marked file in existence while exists() looks for
    // it.
    entry.handle.close();
    return exists(path) ? FileDeletion::Failed : FileDeletion::Deleted;
}

bool OwnFolder::remove_empty_folder(std::string_view relative) const {
    std::string path = path_.ends_with('\\') ? path_ + std::string(relative) : path_ + '\\' + std::string(relative);
    if (!exists(path)) return true;
    if (final_.empty()) return false;
    OpenedEntry entry = open_checked(child_path(final_, utf8_to_wide(relative)), true);
    if (!entry.handle.valid() || entry.kind != HandleEntry::Folder) return false;
    // A folder with entries in it refuses the mark; the answer comes from looking at the path
    // again after the close.
    mark_for_deletion(entry.handle.get(), entry.attributes);
    entry.handle.close();
    return !exists(path);
}

TreeRemoval remove_tree(std::string_view path, const BeforeDelete& hook) {
    TreeRemoval removal;
    for (int pass = 0; pass < 3; ++pass) {
        // Gives a program that holds an entry open a moment to let go; at most two waits, 200 ms
        // in all.
        if (pass > 0) Sleep(100);
        if (!exists(path)) {
            removal.gone = true;
            return removal;
        }
        OpenedEntry root = open_checked(expected_final_path(path), true);
        if (!root.handle.valid()) continue;
        if (root.kind != HandleEntry::Folder) {
            removal.links_left = true;
            return removal;
        }
        empty_folder(root, hook, removal.links_left);
        mark_for_deletion(root.handle.get(), root.attributes);
        root.handle.close();
        removal.gone = !exists(path);
        // A link left behind keeps its folder from being empty, so further passes could not finish
        // the removal.
        if (removal.gone || removal.links_left) return removal;
    }
    return removal;
}

}  // namespace harrow::plugin
