// The per-start web data folders: where they go and their removal. Libraries: the C library
// (opendir, nftw, rmdir, kill).
#include "gtk/data_folder.h"

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "options/installer_settings.h"

namespace harrow::gtk {

namespace {

// The XDG rules ignore a relative value; so do we, rather than scatter folders below the working
// directory.
bool absolute(const char* value) {
    return value != nullptr && value[0] == '/';
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    (void)std::remove(path);
    return 0;  // keep going: whatever can go, goes
}

bool is_real_directory(const OsPath& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

OsPath choose_web_data_base(const char* xdg_data_home, const char* home, const OsPath& temp_dir) {
    if (absolute(xdg_data_home)) return OsPath(xdg_data_home);
    if (absolute(home)) return OsPath(home) / ".local" / "share";
    return temp_dir;
}

bool process_running(unsigned long process_id) {
    // Ids beyond pid_t's range, and 0 (which would signal our own process group), name no process.
    if (process_id == 0 || process_id > 0x7FFFFFFFul) return false;
    return kill(static_cast<pid_t>(process_id), 0) == 0 || errno == EPERM;
}

void remove_folder_tree(const OsPath& folder) {
    if (folder.empty() || !is_real_directory(folder)) return;
    // Children first; a link is removed as a name, and a mount point below is left alone.
    (void)nftw(folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

void sweep_stale_web_data_folders(const OsPath& parent, unsigned long own_process_id,
                                  const std::function<bool(unsigned long)>& running) {
    DIR* listing = opendir(parent.c_str());
    if (listing == nullptr) return;
    std::vector<OsPath> stale;
    while (const dirent* entry = readdir(listing)) {
        auto process_id = web_data_folder_process_id(entry->d_name);
        if (!process_id || *process_id == own_process_id || running(*process_id)) continue;
        stale.push_back(parent / OsPath(entry->d_name));
    }
    closedir(listing);
    for (const OsPath& folder : stale) remove_folder_tree(folder);
}

void remove_empty_web_data_parents(const OsPath& data_folder) {
    // Only folders laid out as the program makes them: a data folder given from elsewhere (a test's
    // scratch folder in /tmp, say) has parents that are not ours, however empty.
    const OsPath installer_ui = data_folder.parent_path();
    const OsPath corvane = installer_ui.parent_path();
    if (installer_ui != corvane / "InstallerUI" || corvane != corvane.parent_path() / "Corvane") return;
    // rmdir removes only an empty folder, and a link in its place fails with ENOTDIR, so neither a
    // folder holding anything nor a link (or what it points to) can go. InstallerUI first: while it
    // is there, Corvane is not empty and stays.
    (void)rmdir(installer_ui.c_str());
    (void)rmdir(corvane.c_str());
}

}  // namespace harrow::gtk
