#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "engine/installed_files.h"

namespace harrow::plugin {

// The status file the front end polls: the plug-in writes its own steps there while it moves many
// files, in the encoding the script writes (UTF-16LE with a byte-order mark unless utf8).
struct StatusTarget {
    std::string path;  // "" when nobody follows the run
    bool utf8 = false;
    int from = 0;
    int to = 0;
    // Test builds only: the process ends, as a kill or a power cut would end it, after this many
    // file operations; negative for never.
    long end_after = -1;
};
void write_status(const StatusTarget& status, int value);

// The folders an update works in, inside the installation directory: the new version is unpacked
// into the staging folder, the old one parked in the previous folder, under the same relative
// paths (so that the deepest path an update writes is no deeper than the installation's own plus
// the folder's name). Beside those, previous\.harrow-added lists the files the new version brings
// that had no old copy, and previous\.harrow-committed marks that every new file was in place.
inline constexpr std::string_view kStagingFolder = ".harrow-update";
inline constexpr std::string_view kPreviousFolder = ".harrow-previous";

// The files of an installation made before the list existed: its three programs. Only used for a
// directory the registry records as ours.
FileList legacy_file_list(std::string_view directory);

// The list in `directory`; nothing when it has none; the reason when it cannot be read whole.
Result<std::optional<FileList>> read_file_list(std::string_view directory);

// The bytes an installation takes on the disk, as it is now: every listed file that is there,
// and the list itself. Nothing when the directory has no readable list.
std::optional<std::uint64_t> installed_bytes(std::string_view directory);

// Written beside itself and renamed into place: a crash leaves the old list or the new one.
Result<void> write_file_list(std::string_view directory, const FileList& files);

// The lower-case hex SHA-256 of a file's content.
Result<std::string> sha256_of_file(std::string_view path);

// The first path of `incoming` (or a folder on its way) that exists in `directory` without being
// one of `installed`'s: a file of another product or of the user, which an installation must not
// overwrite. "" when there is none.
std::string foreign_entry(std::string_view directory, const FileList& installed, const FileList& incoming);

// The first of the files (relative to `directory`) that another process holds open or runs.
struct HeldFile {
    bool running = false;  // shared access refused: a running program or an open document
    std::string path;      // "" when every file is free
    unsigned long error = 0;
};
HeldFile first_held_file(std::string_view directory, const std::vector<std::string>& files);

// The files a cut-short update parked in the previous folder, relative to it.
std::vector<std::string> parked_files_of(std::string_view previous);

// Swaps the staged version in: parks the installed files, renames the staged ones into place, the
// list last, then writes the commit mark. Anything that fails before the mark is undone here; the
// message says what failed (and whether the old version could be put back).
Result<void> swap_in(std::string_view directory, const FileList& installed, const FileList& incoming,
                     const StatusTarget& status);

// Puts the parked version back and removes what the cut-short swap added. False when something
// could not be put back (the previous folder then stays for the next run).
bool roll_back(std::string_view directory);

// After the commit: the parked old files go, then the folders they leave empty, then the staging
// folder. Whatever some process still holds stays, with the mark, for the next run.
void drop_previous(std::string_view directory, const StatusTarget& hook = {});

// What an earlier run left: a committed swap is finished, any other one rolled back, a staging
// folder cleared. The message says what could not be done.
Result<void> finish_earlier_update(std::string_view directory);

// Removes the listed files except `keep` (compared ignoring case), then the listed folders that
// are left empty. The message names the first file that could not be removed.
Result<void> remove_files(std::string_view directory, const FileList& files, const std::vector<std::string>& keep,
                          const StatusTarget& status);

// Deletes a folder this program made, and everything in it, without going into or deleting a
// link (Wine applies a deletion to a link's target). True when the folder is gone.
bool delete_own_tree(std::string_view folder);

// Up to `count` names of what is left in a folder, for the log.
std::vector<std::string> entries_left(std::string_view folder, std::size_t count);

}  // namespace harrow::plugin
