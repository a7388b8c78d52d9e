#pragma once
// The file transaction's file system on Windows: every operation is one call on an open handle, or
// on one name relative to an open folder's handle (ntdll's RootDirectory), so that no step walks a
// path again that somebody could have changed since it was checked.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "install/file_system.h"

namespace harrow::plugin {

class WindowsFileSystem final : public install::FileSystem {
public:
    WindowsFileSystem() = default;
    WindowsFileSystem(const WindowsFileSystem&) = delete;
    WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;
    ~WindowsFileSystem() override;

    // The installation directory itself, by its path: links on the way to it are the user's
    // choice; nothing below it is ever reached through one.
    install::FsResult<Handle> open_root(std::string_view path);

    install::FsResult<Handle> open_folder(Handle parent, std::string_view name) override;
    install::FsResult<Handle> create_folder(Handle parent, std::string_view name) override;
    install::FsResult<Handle> open_file(Handle parent, std::string_view name) override;
    install::FsResult<Handle> create_file(Handle parent, std::string_view name) override;
    install::FsResult<void> write(Handle file, std::string_view bytes) override;
    install::FsResult<void> flush(Handle file) override;
    install::FsResult<std::vector<install::Entry>> list(Handle folder) override;
    install::FsResult<install::FileInfo> info(Handle entry) override;
    install::FsResult<std::string> read(Handle file) override;
    install::FsResult<std::string> sha256(Handle file) override;
    install::FsResult<void> set_read_only(Handle file, bool read_only) override;
    install::FsResult<void> rename(Handle entry, Handle to_parent, std::string_view to_name,
                                   std::optional<install::FileId> replacing) override;
    install::FsResult<void> link(Handle file, Handle to_parent, std::string_view to_name) override;
    install::FsResult<void> remove(Handle entry) override;
    void close(Handle handle) override;

private:
    enum class Want { Folder, File };
    enum class How { Open, Create };
    install::FsResult<Handle> open_child(Handle parent, std::string_view name, Want want, How how);

    // A second handle on a folder that is open already: the same open folder, not a new open that
    // its own unshared deletion would refuse. Nothing when the folder is not open.
    std::optional<Handle> duplicate_open_folder(const std::wstring& path);

    // Each open handle's final path: a child is taken only when its own final path is its folder's
    // and its name (Wine opens a link's target even when told not to; the paths then differ).
    struct Opened {
        std::wstring path;
        bool folder = false;
    };
    std::map<Handle, Opened> paths_;
};

}  // namespace harrow::plugin
