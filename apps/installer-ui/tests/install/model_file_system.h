#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "install/file_system.h"

namespace harrow::install::model {

// An in-memory file system behind the seam, with what an emulator cannot show: names that ignore
// case, hard links, links and junctions that lead elsewhere (also onto another volume), read-only
// files, files another process holds without sharing, and a volume that fills up. It counts every
// operation that changes something, can end the "process" before any of them (tearing a write
// in half), and lets a test act as an adversary just before any of them.
class ModelFileSystem final : public FileSystem {
public:
    ModelFileSystem();

    // --- set-up and the adversary: by path ('\'-separated), never through the seam ----------
    int add_volume(std::uint64_t capacity, bool hard_links = true);  // volume 0 exists (no limit)
    void without_hard_links(int volume) { volumes_.at(static_cast<std::size_t>(volume)).hard_links = false; }
    void put_folder(int volume, const std::string& path);
    void put_file(int volume, const std::string& path, const std::string& content, bool read_only = false);
    void put_link(int volume, const std::string& path, int target_volume, const std::string& target);
    // Moves an entry (a folder with all it holds) to another place on the same volume.
    bool move_entry(int volume, const std::string& from, const std::string& to);
    bool set_read_only_at(int volume, const std::string& path, bool read_only);
    bool hold(int volume, const std::string& path);
    void release_all();
    void fill(int volume);  // no byte more fits
    bool exists(int volume, const std::string& path) const;
    Handle open_root(int volume, const std::string& path);

    // Every entry of a volume: "<path>" -> "file <ro> <content>", "folder", "link <volume> <target>".
    std::map<std::string, std::string> dump(int volume) const;
    std::size_t open_handles() const { return handles_.size(); }

    // --- faults ---------------------------------------------------------------------------
    // The process ends before change number `at` (counting from 0); with `tear`, a write that is
    // that change writes half its bytes first.
    void crash_before(std::size_t at, bool tear) {
        crash_at_ = at;
        tear_ = tear;
    }
    void revive() {
        dead_ = false;
        crash_at_.reset();
        handles_.clear();
    }
    bool dead() const { return dead_; }
    // Called just before each change with its number.
    std::function<void(ModelFileSystem&, std::size_t)> before_change;
    std::size_t changes() const { return changes_; }
    const std::vector<std::string>& trace() const { return trace_; }
    // Whether change number `at` is a write (the one a tear can cut).
    bool is_write(std::size_t at) const { return at < write_flags_.size() && write_flags_[at]; }

    // --- the seam ---------------------------------------------------------------------------
    FsResult<Handle> open_folder(Handle parent, std::string_view name) override;
    FsResult<Handle> create_folder(Handle parent, std::string_view name) override;
    FsResult<Handle> open_file(Handle parent, std::string_view name) override;
    FsResult<Handle> create_file(Handle parent, std::string_view name) override;
    FsResult<void> write(Handle file, std::string_view bytes) override;
    FsResult<void> flush(Handle file) override;
    FsResult<std::vector<Entry>> list(Handle folder) override;
    FsResult<FileInfo> info(Handle entry) override;
    FsResult<std::string> read(Handle file) override;
    FsResult<std::string> sha256(Handle file) override;
    FsResult<void> set_read_only(Handle file, bool read_only) override;
    FsResult<void> rename(Handle entry, Handle to_parent, std::string_view to_name,
                          std::optional<FileId> replacing) override;
    FsResult<void> link(Handle file, Handle to_parent, std::string_view to_name) override;
    FsResult<void> remove(Handle entry) override;
    void close(Handle handle) override;

private:
    struct Folder;
    struct File {
        std::string content;
        bool read_only = false;
        bool held = false;
        int volume = 0;
        std::uint64_t index = 0;
    };
    struct Link {
        int volume = 0;
        std::string target;
    };
    using Node = std::variant<std::shared_ptr<File>, std::shared_ptr<Folder>, Link>;
    struct Child {
        std::string name;
        Node node;
    };
    struct Folder {
        std::map<std::string, Child> children;  // by lower-case name
        int volume = 0;
        std::uint64_t index = 0;
        bool deleted = false;
    };
    struct Volume {
        std::shared_ptr<Folder> root;
        std::uint64_t capacity = UINT64_MAX;
        bool hard_links = true;
    };
    struct Open {
        Node node;
        std::shared_ptr<Folder> parent;  // null for a root
        std::string key;
        bool writable = false;
    };

public:
    static std::string key_of(std::string_view name);

private:
    std::shared_ptr<Folder> folder_at(int volume, const std::string& path, bool create);
    Child* child_at(int volume, const std::string& path);
    std::uint64_t used(int volume) const;
    FsResult<const Open*> find(Handle handle) const;
    // Counts a change; false when the process has ended (now or earlier).
    bool change(std::string what, bool is_write = false);
    static std::unexpected<FsError> gone() { return fs_fail(FsErrorKind::Other, "the process has ended"); }
    Handle add_handle(Open open);
    bool still_there(const Open& open) const;

    std::vector<Volume> volumes_;
    std::map<Handle, Open> handles_;
    Handle next_handle_ = 1;
    std::uint64_t next_index_ = 1;
    std::size_t changes_ = 0;
    std::optional<std::size_t> crash_at_;
    bool tear_ = false;
    bool dead_ = false;
    bool tearing_ = false;
    std::vector<std::string> trace_;
    std::vector<bool> write_flags_;
};

}  // namespace harrow::install::model
