#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "install/file_system.h"
#include "install/plan.h"

namespace harrow::install {

// The journal is the plan, written into the installation directory before its first step, ending
// with a SHA-256 of what precedes it, so that a write the disk tore is refused, never read as a
// shorter plan; it is written beside itself, flushed and renamed into place. How far the steps went
// is the name of an empty marker file beside it, renamed before each step and once more at the
// commit: a rename is whole or not at all, so the marker cannot tear, and a step costs one rename
// rather than a written, flushed and renamed record. The journal and the marker are all the next
// run needs to finish or undo the change.
std::string format_journal(const Plan& plan);
Result<Plan> parse_journal(std::string_view text);
std::string journal_sum(std::string_view journal_text);

struct Progress {
    std::string journal;  // the start of the journal's sum: a marker never applies to another plan
    bool committed = false;
    std::size_t next = 0;  // steps before this one are done; this one may be
};
// ".harrow-journal-step.<16 hex digits of the journal's sum>.<next step | committed>"
std::string progress_name(const Progress& progress);
std::optional<Progress> parse_progress_name(std::string_view name);
Progress progress_of(std::string_view journal_text, bool committed, std::size_t next);

// Writes `<name>.new`, flushes it and renames it over `name`: a crash leaves the old text or the
// new one. A `<name>.new` left by an earlier crash is deleted first.
FsResult<void> write_atomically(FileSystem& fs, FileSystem::Handle folder, std::string_view name,
                                std::string_view text);

// Deletes a plain file of that name (clearing read-only first); absent is fine.
FsResult<void> delete_file(FileSystem& fs, FileSystem::Handle folder, std::string_view name);

}  // namespace harrow::install
