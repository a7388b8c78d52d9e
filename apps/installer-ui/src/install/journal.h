#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "install/file_system.h"
#include "install/plan.h"

namespace harrow::install {

// The journal is the plan, written into the installation directory before its first step; the
// progress record beside it says how far the steps went and whether the change was committed. Both
// end with a SHA-256 of what precedes it, so a write the disk tore is refused, never read as a
// shorter plan, and both are written beside themselves, flushed and renamed into place. Together
// they are all the next run needs to finish or undo the change.
std::string format_journal(const Plan& plan);
Result<Plan> parse_journal(std::string_view text);
std::string journal_sum(std::string_view journal_text);

struct Progress {
    std::string journal;  // the journal's sum: a record never applies to another plan
    bool committed = false;
    std::size_t next = 0;  // steps before this one are done; this one may be
};
std::string format_progress(const Progress& progress);
Result<Progress> parse_progress(std::string_view text);

// Writes `<name>.new`, flushes it and renames it over `name`: a crash leaves the old text or the
// new one. A `<name>.new` left by an earlier crash is deleted first.
FsResult<void> write_atomically(FileSystem& fs, FileSystem::Handle folder, std::string_view name,
                                std::string_view text);

// Deletes a plain file of that name (clearing read-only first); absent is fine.
FsResult<void> delete_file(FileSystem& fs, FileSystem::Handle folder, std::string_view name);

}  // namespace harrow::install
