#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace harrow {

// What an installation owns: every file the core put into the installation directory, by its path
// relative to that directory ('\'-separated, as Windows spells it), its size and its SHA-256. An
// update and a removal act only on these; anything else in the directory belongs to someone else.
struct InstalledFile {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
};
using FileList = std::vector<InstalledFile>;

// The list's file in the installation directory. It is itself swapped like an installed file, so
// the installation and its list change together.
inline constexpr std::string_view kFileListName = ".harrow-files";

// One line per file ("<sha256> <size> <path>"), between a header and an "end <count>" line: a list
// cut short by a crash or a full disk never parses as a shorter installation.
std::string format_file_list(const FileList& files);
Result<FileList> parse_file_list(std::string_view text);

// Why a relative path cannot name a file inside the installation directory: empty, absolute, a
// drive or stream ':', an empty, "." or ".." component, a name Windows forbids or would change, a
// device name. Nothing when it is usable. A list read from the disk is checked with this before
// anything is deleted through it.
std::optional<std::string> relative_path_fault(std::string_view path);

// The text two relative paths are compared by: Windows file names ignore case.
std::string path_key(std::string_view relative);

// The folders that hold the files, every ancestor once, deepest first (a folder is removed only
// after the folders inside it).
std::vector<std::string> folders_of(const FileList& files);

// An update from `installed` to `incoming`: which installed files are parked and which incoming
// files are new (no installed file of that path: a rollback deletes them rather than restoring).
struct SwapPlan {
    std::vector<std::string> park;     // installed paths, in list order
    std::vector<std::string> added;    // incoming paths that have no installed copy
    std::vector<std::string> dropped;  // installed paths the incoming version no longer has
};
SwapPlan plan_swap(const FileList& installed, const FileList& incoming);

// A progress value between `from` and `to` that follows `total` units of work (bytes, files): after
// each piece of work, a value to report once the work moved on by a fiftieth of the whole since the
// last report, so the bar moves in steps of at most 2 % and the status file is not rewritten for
// every small file.
class ProgressSteps {
public:
    ProgressSteps(std::uint64_t total, int from, int to) : total_(total), from_(from), to_(to) {}
    std::optional<int> advance(std::uint64_t amount);

private:
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::uint64_t reported_ = 0;
    bool ended_ = false;
    int from_;
    int to_;
};

}  // namespace harrow
