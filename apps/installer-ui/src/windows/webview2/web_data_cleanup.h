#pragma once

// Removing the web view's per-start data folders (Win32: kernel32). Every start gets
// <base>\Corvane\InstallerUI\WebView2-<process id>; the runtime fills it with caches and state that
// nobody reads again, so it goes at the end of the start, and a start that was killed has its
// folder removed by a later one. Everything here is best effort: what cannot be removed stays,
// and nothing is ever reported.

#include <windows.h>

#include "common/os_path.h"

namespace harrow {

// Removes `path` and everything below it. Links inside (junctions, symbolic links) are removed
// themselves and never followed, so nothing outside the folder is touched.
void remove_folder_tree(const OsPath& path);

// False only when the system says no process has this id; a process it refuses to open (another
// user's, say) counts as running.
bool process_is_running(DWORD process_id);

// Removes the folders of earlier starts in `parent` (named "WebView2-<id>", see
// web_data_folder_process_id) whose process no longer runs. `own_id`'s folder, the folder of a
// running process, files and any other name are left alone.
void sweep_web_data_folders(const OsPath& parent, DWORD own_id);

// The same on a thread of its own, so that a large leftover folder does not hold up the window.
// The thread's handle, for a bounded wait at the end; null when no thread could be started (the
// sweep is then skipped: the next start tries again).
HANDLE start_web_data_sweep(const OsPath& parent, DWORD own_id);

// Removes the folders that hold the per-start folders, <base>\Corvane\InstallerUI and then
// <base>\Corvane, each only when it is empty, so that the last start to end leaves nothing behind.
// A folder that holds anything (another start's folder, a file) stays, and so does a link; <base>
// itself is never touched.
void remove_empty_web_data_parents(const OsPath& data_folder);

}  // namespace harrow
