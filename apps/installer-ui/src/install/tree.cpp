/*
 * Splits and joins '\'-separated relative paths, and opens or deletes folders through the
 * FileSystem passed in. The string helpers touch no disk; open_folder_path feeds the parts from
 * path_parts into a chain of opens. Both it and delete_tree reach an entry by name through the
 * handle of the folder holding it. OpenHandle owns those handles, so an early error return closes
 * them too.
 */
#include "install/tree.h"

namespace harrow::install {

std::vector<std::string> path_parts(std::string_view relative) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t slash = relative.find('\\', start);
        if (slash == std::string_view::npos) slash = relative.size();
        // Empty pieces are dropped, so "a\\b\" gives "a" and "b", and "" gives no parts.
        if (slash > start) parts.emplace_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::pair<std::string, std::string> split_parent(std::string_view relative) {
    std::size_t slash = relative.rfind('\\');
    if (slash == std::string_view::npos) return {"", std::string(relative)};
    return {std::string(relative.substr(0, slash)), std::string(relative.substr(slash + 1))};
}

std::string join_path(std::string_view folder, std::string_view name) {
    // No separator is added beside an empty side, so the {"", "x"} that split_parent gives for "x"
    // joins back to "x".
    if (folder.empty()) return std::string(name);
    if (name.empty()) return std::string(folder);
    std::string path(folder);
    path += '\\';
    path += name;
    return path;
}

FsResult<OpenHandle> open_folder_path(FileSystem& fs, FileSystem::Handle root, std::string_view relative) {
    auto first = fs.open_folder(root, "");
    if (!first) return std::unexpected(first.error());
    OpenHandle current(fs, *first);
    for (const std::string& part : path_parts(relative)) {
        auto next = fs.open_folder(current.get(), part);
        if (!next) return std::unexpected(next.error());
        // The assignment closes the parent's handle, which must stay open until the child has been
        // opened through it.
        current = OpenHandle(fs, *next);
    }
    return current;
}

FsResult<bool> delete_tree(FileSystem& fs, FileSystem::Handle parent, std::string_view name) {
    auto opened = fs.open_folder(parent, name);
    if (!opened) {
        // Absent counts as deleted, so a repeated run still succeeds.
        if (opened.error().kind == FsErrorKind::Absent) return true;
        if (opened.error().kind == FsErrorKind::IsLink) return false;
        return std::unexpected(opened.error());
    }
    OpenHandle folder(fs, *opened);
    auto entries = fs.list(folder.get());
    if (!entries) return std::unexpected(entries.error());
    bool whole = true;
    for (const Entry& entry : *entries) {
        if (entry.kind == EntryKind::Link) {
            whole = false;
        } else if (entry.kind == EntryKind::Folder) {
            auto gone = delete_tree(fs, folder.get(), entry.name);
            if (!gone) return std::unexpected(gone.error());
            // One surviving link below makes this false for good, yet the remaining siblings are
            // still deleted.
            whole = whole && *gone;
        } else {
            auto file = fs.open_file(folder.get(), entry.name);
            if (!file) {
                if (file.error().kind == FsErrorKind::Absent) continue;
                return std::unexpected(file.error());
            }
            OpenHandle handle(fs, *file);
            if (entry.read_only) {
                if (auto cleared = fs.set_read_only(handle.get(), false); !cleared)
                    return std::unexpected(cleared.error());
            }
            if (auto removed = fs.remove(handle.get()); !removed) return std::unexpected(removed.error());
        }
    }
    // A kept link still occupies the folder, so its removal is not tried; this is a result, not an
    // error.
    if (!whole) return false;
    if (auto removed = fs.remove(folder.get()); !removed) return std::unexpected(removed.error());
    return true;
}

}  // namespace harrow::install
