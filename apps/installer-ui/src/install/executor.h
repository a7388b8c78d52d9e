#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "install/file_system.h"
#include "install/plan.h"

namespace harrow::install {

// The folders a change works on: the installation directory, and the data folders a removal
// deletes (each as its parent and its name, so that the folder itself can go).
struct DataFolder {
    FileSystem::Handle parent = 0;
    std::string name;
};
struct Places {
    FileSystem::Handle install = 0;
    std::vector<DataFolder> data;
    std::string directory;  // for messages only
};

enum class Outcome {
    Nothing,     // recovery: no change was cut short
    Committed,   // the new state is in place (a leftover the next run clears may remain)
    RolledBack,  // the old state is back
    Stuck,       // neither could be completed; the journal stays for the next run
};
struct Report {
    Outcome outcome = Outcome::Nothing;
    std::string message;                     // why it did not commit, or what was left
    FsErrorKind cause = FsErrorKind::Other;  // of the failure that stopped the change
    bool leftovers = false;                  // the transaction's folders or journal remain
};

// The bytes of an incoming file, by its path in the list.
using Payload = std::function<Result<std::string>(std::string_view path)>;

// Runs the plan: the journal first, then each step after recording it. A step that fails stops
// the change and every step before it is undone. Until the commit is recorded, recovery undoes;
// after it, only clean-up is left.
Report execute(FileSystem& fs, const Places& places, const Plan& plan, const Payload& payload);

// Undoes the steps before `next` (the one at `next` too, if it ran) and clears the transaction's
// folders and records. Shared by the executor and recovery.
Report roll_back(FileSystem& fs, const Places& places, const Plan& plan, std::size_t next);

// After the commit: the clean-up steps, the transaction's folders and records. Each part can be
// done again, so recovery repeats all of it.
Report finish(FileSystem& fs, const Places& places, const Plan& plan);

}  // namespace harrow::install
