#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "install/file_system.h"

namespace harrow::install {

// A handle that closes itself.
class OpenHandle {
public:
    OpenHandle() = default;
    OpenHandle(FileSystem& fs, FileSystem::Handle handle) : fs_(&fs), handle_(handle) {}
    OpenHandle(OpenHandle&& other) noexcept
        : fs_(std::exchange(other.fs_, nullptr)), handle_(std::exchange(other.handle_, 0)) {}
    OpenHandle& operator=(OpenHandle&& other) noexcept {
        if (this != &other) {
            reset();
            fs_ = std::exchange(other.fs_, nullptr);
            handle_ = std::exchange(other.handle_, 0);
        }
        return *this;
    }
    OpenHandle(const OpenHandle&) = delete;
    OpenHandle& operator=(const OpenHandle&) = delete;
    ~OpenHandle() { reset(); }
    FileSystem::Handle get() const { return handle_; }
    void reset() {
        if (fs_ != nullptr) fs_->close(handle_);
        fs_ = nullptr;
    }

private:
    FileSystem* fs_ = nullptr;
    FileSystem::Handle handle_ = 0;
};

// The '\'-separated components of a relative path.
std::vector<std::string> path_parts(std::string_view relative);
// The folder part ("" at the top) and the name of a relative path.
std::pair<std::string, std::string> split_parent(std::string_view relative);
std::string join_path(std::string_view folder, std::string_view name);

// Opens a folder below `root` one component at a time, each relative to the one before: a link
// anywhere on the way ends the walk (IsLink) instead of being followed. "" is the root itself,
// opened again so that the caller owns what it gets.
FsResult<OpenHandle> open_folder_path(FileSystem& fs, FileSystem::Handle root, std::string_view relative);

// Deletes everything below the folder and the folder itself when that empties it, never entering
// or deleting a link (a link stays, with the folders that hold it). Read-only files are cleared
// first. True when the folder is gone.
FsResult<bool> delete_tree(FileSystem& fs, FileSystem::Handle parent, std::string_view name);

}  // namespace harrow::install
