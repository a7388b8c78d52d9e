/*
 * Keeps volumes of folders, files and links in memory and answers the FileSystem calls from them,
 * so a test can end the "process" at a chosen change and look at what is left. A handle stands for
 * a node plus the parent and key it was opened under. Calls that alter the tree through a handle
 * look it up with find, pass through change, which counts and traces them and may end the process,
 * and then check the tree and act. Once dead_ is set, find fails, and with it the work on handles.
 * The helpers that take a volume and a path act from outside the process and are not counted as
 * changes.
 */
#include "model_file_system.h"

#include <set>

#include "common/unicode_lower.h"
#include "engine/sha256.h"
#include "install/tree.h"

namespace harrow::install::model {

// Volume 0 is there from the start. A capacity of UINT64_MAX means no limit, and write skips its
// space check for it.
ModelFileSystem::ModelFileSystem() {
    add_volume(UINT64_MAX);
}

// Children are found by this lower-cased key, so "A.BIN" and "a.bin" are one entry, while
// Child::name keeps the spelling given.
std::string ModelFileSystem::key_of(std::string_view name) {
    // Most names are ASCII; the full mapping is for the rest (and agrees with it on ASCII).
    std::string key(name);
    for (char& c : key) {
        // Starts over from name, not from the partly lowered key, so the full mapping sees the
        // whole original.
        if (static_cast<unsigned char>(c) >= 0x80) return to_lower_full(name);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// A volume's number is its position in volumes_, so volumes must not be reordered. Indexes come
// from one counter for files and folders on all volumes, which keeps them distinct.
int ModelFileSystem::add_volume(std::uint64_t capacity, bool hard_links) {
    auto root = std::make_shared<Folder>();
    root->volume = static_cast<int>(volumes_.size());
    root->index = next_index_++;
    volumes_.push_back({root, capacity, hard_links});
    return root->volume;
}

// Walks down from the volume's root; a path without parts gives the root itself. A missing part
// gives null, or a new folder if create is set. A file or a link on the way gives null in both
// cases, as links are not followed.
std::shared_ptr<ModelFileSystem::Folder> ModelFileSystem::folder_at(int volume, const std::string& path, bool create) {
    std::shared_ptr<Folder> folder = volumes_.at(static_cast<std::size_t>(volume)).root;
    for (const std::string& part : path_parts(path)) {
        auto found = folder->children.find(key_of(part));
        if (found == folder->children.end()) {
            if (!create) return nullptr;
            auto made = std::make_shared<Folder>();
            made->volume = volume;
            made->index = next_index_++;
            // emplace gives the position of the new child, so the lines below treat made and found
            // folders alike.
            found = folder->children.emplace(key_of(part), Child{part, made}).first;
        }
        auto* next = std::get_if<std::shared_ptr<Folder>>(&found->second.node);
        if (next == nullptr) return nullptr;
        folder = *next;
    }
    return folder;
}

// The pointer leads into the parent's children and must not be used after that entry is erased.
ModelFileSystem::Child* ModelFileSystem::child_at(int volume, const std::string& path) {
    auto [parent, name] = split_parent(path);
    auto folder = folder_at(volume, parent, false);
    if (!folder) return nullptr;
    auto found = folder->children.find(key_of(name));
    return found == folder->children.end() ? nullptr : &found->second;
}

void ModelFileSystem::put_folder(int volume, const std::string& path) {
    folder_at(volume, path, true);
}

// Puts a new File with a new index under the name, even if an entry is there already. A handle
// opened on the earlier file then no longer matches in still_there. The parent path must not run
// through a file or link.
void ModelFileSystem::put_file(int volume, const std::string& path, const std::string& content, bool read_only) {
    auto [parent, name] = split_parent(path);
    auto folder = folder_at(volume, parent, true);
    auto file = std::make_shared<File>(File{content, read_only, false, volume, next_index_++});
    folder->children[key_of(name)] = Child{name, file};
}

// The target is kept as plain data and not looked up. Opening the entry reports IsLink instead of
// going there.
void ModelFileSystem::put_link(int volume, const std::string& path, int target_volume, const std::string& target) {
    auto [parent, name] = split_parent(path);
    folder_at(volume, parent, true)->children[key_of(name)] = Child{name, Link{target_volume, target}};
}

// Plays another process that moves an entry within one volume. Missing parents of the target are
// made before the checks, so they can remain after a refused move.
bool ModelFileSystem::move_entry(int volume, const std::string& from, const std::string& to) {
    auto [from_parent, from_name] = split_parent(from);
    auto [to_parent, to_name] = split_parent(to);
    auto source = folder_at(volume, from_parent, false);
    auto target = folder_at(volume, to_parent, true);
    // The check is by key, so changing just the case of a name in its own folder, "a" to "A", is
    // refused here, while rename allows it.
    if (!source || !target || target->children.contains(key_of(to_name))) return false;
    auto found = source->children.find(key_of(from_name));
    if (found == source->children.end()) return false;
    // The process opens folders without sharing their deletion: nobody can move a folder it holds,
    // nor one that holds a file or folder it has open.
    std::set<const void*> inside;
    // Gathers the addresses of the files and folders under the entry. Comparing by address means a
    // handle opened through another hard link of a file inside blocks the move too.
    std::function<void(const Node&)> collect = [&](const Node& node) {
        if (auto* file = std::get_if<std::shared_ptr<File>>(&node)) inside.insert(file->get());
        if (auto* folder = std::get_if<std::shared_ptr<Folder>>(&node)) {
            inside.insert(folder->get());
            for (const auto& [key, child] : (*folder)->children) collect(child.node);
        }
    };
    collect(found->second.node);
    for (const auto& [handle, open] : handles_) {
        const void* node = std::holds_alternative<std::shared_ptr<File>>(open.node)
                               ? static_cast<const void*>(std::get<std::shared_ptr<File>>(open.node).get())
                           : std::holds_alternative<std::shared_ptr<Folder>>(open.node)
                               ? static_cast<const void*>(std::get<std::shared_ptr<Folder>>(open.node).get())
                               : nullptr;
        if (node != nullptr && inside.contains(node)) return false;
    }
    // Copied first, because erase ends the life of what found points to. The copy shares the same
    // File or Folder, so indexes and content stay.
    Child moved = found->second;
    moved.name = to_name;
    source->children.erase(found);
    target->children[key_of(to_name)] = moved;
    return true;
}

// The flag belongs to the File, so it shows under each of its hard links. Gives false for a
// missing path, a folder or a link.
bool ModelFileSystem::set_read_only_at(int volume, const std::string& path, bool read_only) {
    Child* child = child_at(volume, path);
    auto* file = child == nullptr ? nullptr : std::get_if<std::shared_ptr<File>>(&child->node);
    if (file == nullptr) return false;
    (*file)->read_only = read_only;
    return true;
}

// Makes rename, link and remove answer InUse until release_all. Reading and writing do not look at
// the mark.
bool ModelFileSystem::hold(int volume, const std::string& path) {
    Child* child = child_at(volume, path);
    auto* file = child == nullptr ? nullptr : std::get_if<std::shared_ptr<File>>(&child->node);
    if (file == nullptr) return false;
    (*file)->held = true;
    return true;
}

void ModelFileSystem::release_all() {
    std::function<void(Folder&)> walk = [&](Folder& folder) {
        for (auto& [key, child] : folder.children) {
            if (auto* file = std::get_if<std::shared_ptr<File>>(&child.node)) (*file)->held = false;
            if (auto* sub = std::get_if<std::shared_ptr<Folder>>(&child.node)) walk(**sub);
        }
    };
    for (Volume& volume : volumes_) walk(*volume.root);
}

// Leaves no room from here on: a write of one byte fails with DiskFull, while an empty write and
// creating files or folders still work. Removing a file's last name makes room again.
void ModelFileSystem::fill(int volume) {
    volumes_.at(static_cast<std::size_t>(volume)).capacity = used(volume);
}

bool ModelFileSystem::exists(int volume, const std::string& path) const {
    // child_at is not const because it hands out a changeable pointer, but it looks up without
    // create, so the tree stays as it is. A link counts as existing, wherever it leads.
    return const_cast<ModelFileSystem*>(this)->child_at(volume, path) != nullptr;
}

// Adds up file contents; folders and links take no space. Files are remembered by address, so 12
// bytes under two hard links count as 12, not 24.
std::uint64_t ModelFileSystem::used(int volume) const {
    std::set<const File*> counted;
    std::uint64_t bytes = 0;
    std::function<void(const Folder&)> walk = [&](const Folder& folder) {
        for (const auto& [key, child] : folder.children) {
            if (auto* file = std::get_if<std::shared_ptr<File>>(&child.node)) {
                if (counted.insert(file->get()).second) bytes += (*file)->content.size();
            }
            if (auto* sub = std::get_if<std::shared_ptr<Folder>>(&child.node)) walk(**sub);
        }
    };
    walk(*volumes_.at(static_cast<std::size_t>(volume)).root);
    // Files still open after their last name went keep their space too; the model ignores that.
    return bytes;
}

// Makes the folder if it is missing. The null parent marks the handle as a root, which rename and
// remove refuse, even when the path lies below the volume's own root.
FileSystem::Handle ModelFileSystem::open_root(int volume, const std::string& path) {
    return add_handle({folder_at(volume, path, true), nullptr, {}, false});
}

// Turns a volume into a map that tests can compare as a whole: a read-only file holding "abc"
// becomes "file ro abc". Paths keep their spelling, so a change of case shows. Indexes, held marks
// and open handles do not.
std::map<std::string, std::string> ModelFileSystem::dump(int volume) const {
    std::map<std::string, std::string> entries;
    std::function<void(const Folder&, const std::string&)> walk = [&](const Folder& folder, const std::string& at) {
        for (const auto& [key, child] : folder.children) {
            std::string path = join_path(at, child.name);
            if (auto* file = std::get_if<std::shared_ptr<File>>(&child.node)) {
                entries[path] = std::string("file ") + ((*file)->read_only ? "ro " : "rw ") + (*file)->content;
            } else if (auto* sub = std::get_if<std::shared_ptr<Folder>>(&child.node)) {
                entries[path] = "folder";
                walk(**sub, path);
            } else {
                const Link& link = std::get<Link>(child.node);
                entries[path] = "link " + std::to_string(link.volume) + ' ' + link.target;
            }
        }
    };
    walk(*volumes_.at(static_cast<std::size_t>(volume)).root, "");
    return entries;
}

// On false the caller must leave the tree alone and return gone(). Counting starts at 0: with
// crash_at_ at 2, the first two changes pass and the third ends the process.
bool ModelFileSystem::change(std::string what, bool is_write) {
    if (dead_) return false;
    // The hook gets the file system itself and may alter the tree, which is why callers check
    // names and deleted folders after this call and not before it.
    if (before_change) before_change(*this, changes_);
    if (crash_at_ && *crash_at_ == changes_) {
        if (is_write && tear_) {
            // Tells write to finish the job: it stores half the bytes and sets dead_ itself.
            // Setting dead_ here would not store anything.
            tearing_ = true;
            trace_.push_back(what + " (torn)");
            ++changes_;
            return true;  // the write does half and then ends the process
        }
        dead_ = true;
        trace_.push_back("-- the process ends before: " + what);
        return false;
    }
    // Recorded before the caller's own checks, so a create that then fails with Exists still
    // counts as a change.
    trace_.push_back(std::move(what));
    // Entry i tells whether change i was a write. The change that ends the process returns earlier
    // and is not noted here.
    if (write_flags_.size() <= changes_) write_flags_.resize(changes_ + 1, false);
    write_flags_[changes_] = is_write;
    ++changes_;
    return true;
}

// Numbers just go up, so a closed handle's number does not come to mean something else.
FileSystem::Handle ModelFileSystem::add_handle(Open open) {
    Handle handle = next_handle_++;
    handles_.emplace(handle, std::move(open));
    return handle;
}

// The result points into handles_ and holds until that handle is closed, so callers copy the nodes
// they need before change runs the hook.
FsResult<const ModelFileSystem::Open*> ModelFileSystem::find(Handle handle) const {
    if (dead_) return fs_fail(FsErrorKind::Other, "the process has ended");
    auto found = handles_.find(handle);
    if (found == handles_.end()) return fs_fail(FsErrorKind::Other, "not an open handle");
    return &found->second;
}

// Tells whether the name the handle was opened under still leads to the same node. The key alone
// is not enough: if "a" was opened and another file then put at "a", the key is found but the
// pointers differ. Roots have no entry to lose and count as there.
bool ModelFileSystem::still_there(const Open& open) const {
    if (!open.parent) return true;
    if (open.parent->deleted) return false;
    auto found = open.parent->children.find(open.key);
    if (found == open.parent->children.end()) return false;
    if (auto* a = std::get_if<std::shared_ptr<File>>(&found->second.node)) {
        auto* b = std::get_if<std::shared_ptr<File>>(&open.node);
        return b != nullptr && *a == *b;
    }
    if (auto* a = std::get_if<std::shared_ptr<Folder>>(&found->second.node)) {
        auto* b = std::get_if<std::shared_ptr<Folder>>(&open.node);
        return b != nullptr && *a == *b;
    }
    // A link now has the name, and handles stand for files and folders.
    return false;
}

// Opening is no change: it is not counted, and the process cannot be made to end at it.
FsResult<FileSystem::Handle> ModelFileSystem::open_folder(Handle parent, std::string_view name) {
    auto open = find(parent);
    if (!open) return std::unexpected(open.error());
    auto* folder = std::get_if<std::shared_ptr<Folder>>(&(*open)->node);
    if (folder == nullptr) return fs_fail(FsErrorKind::NotAFolder, "not a folder");
    // An empty name opens the same folder again under a second handle with the same parent and
    // key, even if the folder was deleted since.
    if (name.empty()) return add_handle(**open);
    if ((*folder)->deleted) return fs_fail(FsErrorKind::Absent, "the folder was deleted");
    auto found = (*folder)->children.find(key_of(name));
    if (found == (*folder)->children.end()) return fs_fail(FsErrorKind::Absent, std::string(name) + ": not found");
    if (std::holds_alternative<Link>(found->second.node))
        return fs_fail(FsErrorKind::IsLink, std::string(name) + ": a link");
    if (std::holds_alternative<std::shared_ptr<File>>(found->second.node)) {
        return fs_fail(FsErrorKind::NotAFolder, std::string(name) + ": a file");
    }
    return add_handle({found->second.node, *folder, key_of(name), false});
}

// The handle is for reading, renaming and the like; write refuses it, as create_file alone opens a
// file as writable.
FsResult<FileSystem::Handle> ModelFileSystem::open_file(Handle parent, std::string_view name) {
    auto open = find(parent);
    if (!open) return std::unexpected(open.error());
    auto* folder = std::get_if<std::shared_ptr<Folder>>(&(*open)->node);
    if (folder == nullptr) return fs_fail(FsErrorKind::NotAFolder, "not a folder");
    if ((*folder)->deleted) return fs_fail(FsErrorKind::Absent, "the folder was deleted");
    auto found = (*folder)->children.find(key_of(name));
    if (found == (*folder)->children.end()) return fs_fail(FsErrorKind::Absent, std::string(name) + ": not found");
    if (std::holds_alternative<Link>(found->second.node))
        return fs_fail(FsErrorKind::IsLink, std::string(name) + ": a link");
    if (std::holds_alternative<std::shared_ptr<Folder>>(found->second.node)) {
        return fs_fail(FsErrorKind::NotAFolder, std::string(name) + ": a folder");
    }
    // Parent and key are kept because rename and remove act on the entry in the folder, not just
    // on the file.
    return add_handle({found->second.node, *folder, key_of(name), false});
}

FsResult<FileSystem::Handle> ModelFileSystem::create_folder(Handle parent, std::string_view name) {
    auto open = find(parent);
    if (!open) return std::unexpected(open.error());
    auto folder = std::get_if<std::shared_ptr<Folder>>(&(*open)->node);
    if (folder == nullptr) return fs_fail(FsErrorKind::NotAFolder, "not a folder");
    // Holds the folder by its own shared_ptr, so it stays alive even if the hook in change closes
    // the parent's handle.
    std::shared_ptr<Folder> into = *folder;
    if (!change("create folder " + std::string(name))) return gone();
    if (into->deleted) return fs_fail(FsErrorKind::Absent, "the folder was deleted");
    if (into->children.contains(key_of(name))) return fs_fail(FsErrorKind::Exists, std::string(name) + ": exists");
    auto made = std::make_shared<Folder>();
    made->volume = into->volume;
    // The new folder takes the volume of its parent, which rename and link compare later.
    made->index = next_index_++;
    into->children[key_of(name)] = Child{std::string(name), made};
    return add_handle({made, into, key_of(name), false});
}

// Making the file and filling it are separate changes, so a process ended between them leaves an
// empty file under the name.
FsResult<FileSystem::Handle> ModelFileSystem::create_file(Handle parent, std::string_view name) {
    auto open = find(parent);
    if (!open) return std::unexpected(open.error());
    auto folder = std::get_if<std::shared_ptr<Folder>>(&(*open)->node);
    if (folder == nullptr) return fs_fail(FsErrorKind::NotAFolder, "not a folder");
    std::shared_ptr<Folder> into = *folder;
    if (!change("create file " + std::string(name))) return gone();
    if (into->deleted) return fs_fail(FsErrorKind::Absent, "the folder was deleted");
    if (into->children.contains(key_of(name))) return fs_fail(FsErrorKind::Exists, std::string(name) + ": exists");
    auto file = std::make_shared<File>(File{{}, false, false, into->volume, next_index_++});
    into->children[key_of(name)] = Child{std::string(name), file};
    return add_handle({file, into, key_of(name), true});
}

// Appends to the end; there is no position to set. The bytes go in whole or not at all, except in
// a torn write.
FsResult<void> ModelFileSystem::write(Handle handle, std::string_view bytes) {
    auto open = find(handle);
    if (!open) return std::unexpected(open.error());
    auto* file = std::get_if<std::shared_ptr<File>>(&(*open)->node);
    if (file == nullptr || !(*open)->writable) return fs_fail(FsErrorKind::AccessDenied, "not open for writing");
    std::shared_ptr<File> target = *file;
    if (!change("write " + (*open)->key, true)) return gone();
    if (tearing_) {
        tearing_ = false;
        // Half is rounded down: of "abcde" just "ab" is stored. This comes before the checks for
        // read-only and space.
        target->content.append(bytes.substr(0, bytes.size() / 2));
        dead_ = true;
        return gone();
    }
    // The flag counts even for the handle that created the file, so it has to be set after the
    // last write.
    if (target->read_only) return fs_fail(FsErrorKind::AccessDenied, "read-only");
    const Volume& volume = volumes_.at(static_cast<std::size_t>(target->volume));
    // With a capacity of 10 and 7 bytes used, 3 more fit and 4 fail. The test for no limit comes
    // first and spares the walk through the whole volume.
    if (volume.capacity != UINT64_MAX && used(target->volume) + bytes.size() > volume.capacity) {
        return fs_fail(FsErrorKind::DiskFull, "the disk is full");
    }
    target->content.append(bytes);
    return {};
}

// Writes take effect at once, so there is nothing left to do. It is not a change either, so no
// process ends at a flush.
FsResult<void> ModelFileSystem::flush(Handle handle) {
    auto open = find(handle);
    if (!open) return std::unexpected(open.error());
    return {};
}

// A deleted folder gives an empty list, since remove takes just empty folders and new entries are
// refused in a deleted one.
FsResult<std::vector<Entry>> ModelFileSystem::list(Handle handle) {
    auto open = find(handle);
    if (!open) return std::unexpected(open.error());
    auto* folder = std::get_if<std::shared_ptr<Folder>>(&(*open)->node);
    if (folder == nullptr) return fs_fail(FsErrorKind::NotAFolder, "not a folder");
    std::vector<Entry> entries;
    for (const auto& [key, child] : (*folder)->children) {
        // Starts out as a link; the branches below correct it for files and folders.
        Entry entry{child.name, EntryKind::Link, 0, false};
        if (auto* file = std::get_if<std::shared_ptr<File>>(&child.node)) {
            entry = {child.name, EntryKind::File, (*file)->content.size(), (*file)->read_only};
        } else if (std::holds_alternative<std::shared_ptr<Folder>>(child.node)) {
            entry.kind = EntryKind::Folder;
        }
        entries.push_back(entry);
    }
    return entries;
}

// The id is the pair of volume and index. It stays with the node through rename and is the same
// under each hard link, so it can be passed to rename as replacing.
FsResult<FileInfo> ModelFileSystem::info(Handle handle) {
    auto open = find(handle);
    if (!open) return std::unexpected(open.error());
    if (auto* file = std::get_if<std::shared_ptr<File>>(&(*open)->node)) {
        return FileInfo{{static_cast<std::uint64_t>((*file)->volume), (*file)->index},
                        EntryKind::File,
                        (*file)->content.size(),
                        (*file)->read_only};
    }
    const auto& folder = std::get<std::shared_ptr<Folder>>((*open)->node);
    return FileInfo{{static_cast<std::uint64_t>(folder->volume), folder->index}, EntryKind::Folder, 0, false};
}

// Reads through the node and not the name, so it still works after the file was renamed or
// removed.
FsResult<std::string> ModelFileSystem::read(Handle handle) {
    auto open = find(handle);
    if (!open) return std::unexpected(open.error());
    auto* file = std::get_if<std::shared_ptr<File>>(&(*open)->node);
    if (file == nullptr) return fs_fail(FsErrorKind::NotAFolder, "a folder");
    return (*file)->content;
}

FsResult<std::string> ModelFileSystem::sha256(Handle handle) {
    // read supplies the errors for an ended process, an unknown handle or a folder.
    auto content = read(handle);
    if (!content) return std::unexpected(content.error());
    return sha256_hex(*content);
}

// Unlike set_read_only_at this is a step of the process itself, so it is counted and the process
// can end before it. The name need not still be there.
FsResult<void> ModelFileSystem::set_read_only(Handle handle, bool read_only) {
    auto open = find(handle);
    if (!open) return std::unexpected(open.error());
    auto* file = std::get_if<std::shared_ptr<File>>(&(*open)->node);
    if (file == nullptr) return fs_fail(FsErrorKind::NotAFolder, "a folder");
    std::shared_ptr<File> target = *file;
    if (!change(std::string(read_only ? "set" : "clear") + " read-only " + (*open)->key)) return gone();
    target->read_only = read_only;
    return {};
}

// Moves the handle's entry into a folder on the same volume. A name already taken is replaced only
// if replacing gives the id of the file there; folders and links are not replaced.
FsResult<void> ModelFileSystem::rename(Handle handle, Handle to_parent, std::string_view to_name,
                                       std::optional<FileId> replacing) {
    auto open = find(handle);
    auto to = find(to_parent);
    if (!open) return std::unexpected(open.error());
    if (!to) return std::unexpected(to.error());
    auto* into_ptr = std::get_if<std::shared_ptr<Folder>>(&(*to)->node);
    if (into_ptr == nullptr) return fs_fail(FsErrorKind::NotAFolder, "not a folder");
    std::shared_ptr<Folder> into = *into_ptr;
    // A full copy, as the old parent and key are still needed after the hook has run and up to the
    // erase below.
    Open source = **open;
    if (!change("rename " + source.key + " -> " + std::string(to_name) + (replacing ? " (replacing)" : ""))) {
        return gone();
    }
    // still_there accepts roots, so the missing parent has to be tested as well.
    if (!still_there(source) || !source.parent) return fs_fail(FsErrorKind::Absent, "the entry moved away");
    if (into->deleted) return fs_fail(FsErrorKind::Absent, "the folder was deleted");
    int volume = std::holds_alternative<std::shared_ptr<File>>(source.node)
                     ? std::get<std::shared_ptr<File>>(source.node)->volume
                     : std::get<std::shared_ptr<Folder>>(source.node)->volume;
    if (volume != into->volume) return fs_fail(FsErrorKind::Other, "not the same volume");
    if (auto* file = std::get_if<std::shared_ptr<File>>(&source.node); file != nullptr && (*file)->held) {
        return fs_fail(FsErrorKind::InUse, "held open by another process");
    }
    const std::string key = key_of(to_name);
    auto existing = into->children.find(key);
    // True if just the case changes, as from "1.bin" to "1.BIN" in one folder: the entry found is
    // the one being renamed, not an obstacle.
    bool itself = into == source.parent && key == source.key;
    if (existing != into->children.end() && !itself) {
        if (!replacing) return fs_fail(FsErrorKind::Exists, std::string(to_name) + ": exists");
        auto* target = std::get_if<std::shared_ptr<File>>(&existing->second.node);
        if (target == nullptr ||
            FileId{static_cast<std::uint64_t>((*target)->volume), (*target)->index} != *replacing) {
            return fs_fail(FsErrorKind::Exists, std::string(to_name) + ": not the file expected");
        }
        if ((*target)->held) return fs_fail(FsErrorKind::InUse, "the file replaced is held open");
        // The flag of the replaced file must be cleared beforehand. That of the moved file does
        // not matter.
        if ((*target)->read_only) return fs_fail(FsErrorKind::AccessDenied, "the file replaced is read-only");
    }
    Child moved = source.parent->children.at(source.key);
    // Erased before the new entry goes in: in a change of case both keys are equal, and erasing
    // afterwards would drop the renamed entry.
    source.parent->children.erase(source.key);
    moved.name = std::string(to_name);
    into->children[key] = moved;
    // Lets this handle be renamed or removed again under its new place. Other handles opened under
    // the old name are not updated and get Absent once that name is gone.
    auto& updated = handles_.at(handle);
    updated.parent = into;
    updated.key = key;
    return {};
}

// Adds a second name for the same File, so content, flags and id are shared. The handle keeps
// standing for its first name.
FsResult<void> ModelFileSystem::link(Handle handle, Handle to_parent, std::string_view to_name) {
    auto open = find(handle);
    auto to = find(to_parent);
    if (!open) return std::unexpected(open.error());
    if (!to) return std::unexpected(to.error());
    auto* file = std::get_if<std::shared_ptr<File>>(&(*open)->node);
    auto* into_ptr = std::get_if<std::shared_ptr<Folder>>(&(*to)->node);
    if (file == nullptr || into_ptr == nullptr) return fs_fail(FsErrorKind::NotAFolder, "not a file");
    std::shared_ptr<File> target = *file;
    std::shared_ptr<Folder> into = *into_ptr;
    if (!change("link " + (*open)->key + " -> " + std::string(to_name))) return gone();
    // Tested ahead of the name, so such a volume answers Unsupported even if the name is taken.
    // The attempt still counts as a change.
    if (!volumes_.at(static_cast<std::size_t>(into->volume)).hard_links) {
        return fs_fail(FsErrorKind::Unsupported, "no hard links on this volume");
    }
    if (into->deleted) return fs_fail(FsErrorKind::Absent, "the folder was deleted");
    if (target->volume != into->volume) return fs_fail(FsErrorKind::Other, "not the same volume");
    if (target->held) return fs_fail(FsErrorKind::InUse, "held open by another process");
    if (into->children.contains(key_of(to_name)))
        return fs_fail(FsErrorKind::Exists, std::string(to_name) + ": exists");
    into->children[key_of(to_name)] = Child{std::string(to_name), target};
    return {};
}

// Takes away the one name the handle stands for; a file with another hard link lives on under
// that.
FsResult<void> ModelFileSystem::remove(Handle handle) {
    auto open = find(handle);
    if (!open) return std::unexpected(open.error());
    Open entry = **open;
    if (!change("remove " + entry.key)) return gone();
    // Must come before the erase below, which goes through the parent, and still_there would let a
    // root pass.
    if (!entry.parent) return fs_fail(FsErrorKind::AccessDenied, "a root");
    if (!still_there(entry)) return fs_fail(FsErrorKind::Absent, "the entry moved away");
    if (auto* file = std::get_if<std::shared_ptr<File>>(&entry.node)) {
        if ((*file)->held) return fs_fail(FsErrorKind::InUse, "held open by another process");
        if ((*file)->read_only) return fs_fail(FsErrorKind::AccessDenied, "read-only");
    } else {
        auto& folder = std::get<std::shared_ptr<Folder>>(entry.node);
        if (!folder->children.empty()) return fs_fail(FsErrorKind::Other, "the folder is not empty");
        // Handles to the folder may still be open. The mark makes creating, opening or moving
        // something into it fail with Absent.
        folder->deleted = true;
    }
    // The node itself lives as long as a handle or another name shares it.
    entry.parent->children.erase(entry.key);
    return {};
}

// Does not go through find, so it works after the process has ended, and closing twice does
// nothing. Until it is closed, a handle keeps move_entry from moving its file or folder.
void ModelFileSystem::close(Handle handle) {
    handles_.erase(handle);
}

}  // namespace harrow::install::model
