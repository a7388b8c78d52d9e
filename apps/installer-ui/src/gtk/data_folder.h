#pragma once

#include <functional>

#include "common/os_path.h"

namespace harrow::gtk {

// Where the per-start web data folders go, the counterpart of LOCALAPPDATA: the XDG data folder
// ($XDG_DATA_HOME, else $HOME/.local/share), or the temporary folder when neither names an
// absolute path. Arguments are the environment values, null when unset.
OsPath choose_web_data_base(const char* xdg_data_home, const char* home, const OsPath& temp_dir);

// Whether a process with this id exists; one we may not signal exists too.
bool process_running(unsigned long process_id);

// Removes a folder and everything below it, best effort: what cannot be removed stays and is no
// error. Symbolic links are removed, never followed, and other file systems are not entered.
void remove_folder_tree(const OsPath& folder);

// Removes the per-start web data folders in `parent` ("WebView2-<process id>") whose process no
// longer runs. The folder of own_process_id, folders of running processes, other names and
// anything that is not a directory stay. Best effort, like remove_folder_tree.
void sweep_stale_web_data_folders(const OsPath& parent, unsigned long own_process_id,
                                  const std::function<bool(unsigned long)>& running = process_running);

// Removes the folders that hold the per-start folders, <base>/Corvane/InstallerUI and then
// <base>/Corvane, each only when it is empty, so that the last start to end leaves nothing behind.
// A folder that holds anything (another start's folder, a file) stays, and so does a link; <base>
// itself is never touched.
void remove_empty_web_data_parents(const OsPath& data_folder);

}  // namespace harrow::gtk
