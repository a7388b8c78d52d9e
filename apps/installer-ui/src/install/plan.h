#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "engine/installed_files.h"
#include "install/file_system.h"

namespace harrow::install {

// A file of the version being installed, as the build recorded it.
struct IncomingFile {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;
    bool read_only = false;
};
using IncomingList = std::vector<IncomingFile>;

// The transaction's own names inside the installation directory. The application may not use
// ".harrow" names at its top, so none of these can be one of its files.
inline constexpr std::string_view kStagingName = ".harrow-update";
inline constexpr std::string_view kPreviousName = ".harrow-previous";
inline constexpr std::string_view kJournalName = ".harrow-journal";
inline constexpr std::string_view kProgressName = ".harrow-journal-step";

// What the installation directory holds now, read through the seam: every entry of the folders
// the installed and the incoming files live in (the user's entries there included), and for the
// files of either list their identity and SHA-256.
struct DiskEntry {
    std::string path;  // as the disk spells it
    EntryKind kind = EntryKind::File;
    std::uint64_t size = 0;
    bool read_only = false;
    FileId id;
    std::string sha256;  // files of either list only
};
struct Survey {
    std::optional<FileList> installed;           // the list, when present and readable
    std::string list_fault;                      // why a list that is present cannot be used
    std::map<std::string, DiskEntry> entries;    // by path_key
    std::vector<std::string> own_names_present;  // journal, staging or previous folder names found
};

Result<Survey> survey(FileSystem& fs, FileSystem::Handle root, const IncomingList* incoming);

// Where a step's path lies: the installation directory, the transaction's two folders in it, or
// one of the product's data folders (a removal that deletes the configuration).
enum class Area { Install, Staging, Previous, Data };

enum class StepKind {
    MakeFolder,     // a folder that was not there (undo: removed when empty)
    Stage,          // the new file written into the staging folder (undo: the staging folder goes)
    ClearReadOnly,  // an installed read-only file, so that it can be replaced (undo: set again)
    SetReadOnly,    // an unchanged file whose attribute the new version changes (undo: the old one)
    Keep,           // a second name for the installed file in the previous folder (undo: it goes)
    Place,          // the staged file renamed into place, over the kept one when `replace`
    Park,           // an installed file renamed into the previous folder (undo: renamed back)
    Rename,         // a file whose name changes only in case, renamed in place
    RemoveFolder,   // an emptied folder that must become a file
    DeleteData,     // a data folder deleted (cannot be undone: done before the commit)
    RemoveEmpty,    // after the commit: a folder the old version had, when empty
};

struct Step {
    StepKind kind = StepKind::MakeFolder;
    Area area = Area::Install;
    std::string path;
    std::string to;  // Rename: the new spelling
    std::uint64_t size = 0;
    std::string sha256;
    bool read_only = false;
    bool replace = false;  // Place over a kept file
    FileId id;             // the installed file the step acts on (Keep, Park, Rename, Place)
    std::size_t data = 0;  // DeleteData: which data folder
    // Place over a kept file: the kept file's size and SHA-256, which tell it (a copy, on a
    // volume without hard links) from anything else in the previous folder.
    std::uint64_t kept_size = 0;
    std::string kept_sha256;
};

enum class PlanKind { Install, Update, Remove };

struct Plan {
    PlanKind kind = PlanKind::Install;
    std::vector<Step> steps;    // undone in reverse until the commit
    std::vector<Step> cleanup;  // after the commit; each can be done again
    std::string list_text;      // the new .harrow-files (install and update)
};

enum class RefusalKind {
    NotAnInstallation,  // a removal where no readable list is: nothing is ours there
    DamagedList,        // a list that is there and cannot be read whole
    ForeignInTheWay,    // an entry that is not ours where the new version puts a file or folder
    LinkInTheWay,       // a link where an owned file or folder is
    Unfinished,         // a change that was cut short: recovery comes first
};
struct Refusal {
    RefusalKind kind = RefusalKind::NotAnInstallation;
    std::string path;  // relative; "" for the directory itself
    std::string message;
};

// The plan from what the directory holds to `incoming` (nothing: a removal). Only files of the
// verified list are ever moved, replaced or deleted; an unchanged file (same size and SHA-256 on the
// disk) is left where it is. `directory` only names the directory in messages; `data_folders` is
// how many data folders a removal deletes.
std::expected<Plan, Refusal> make_plan(const Survey& disk, const std::optional<IncomingList>& incoming,
                                       std::string_view directory, std::size_t data_folders = 0);

}  // namespace harrow::install
