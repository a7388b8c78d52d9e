#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harrow {

// Which directory is an installation of this product, which records of one a run may believe, and
// how a file in the way of an installation is refused. Decisions only: the plug-in gathers what the
// disk and the registry say and reports these verdicts to the scripts.

// What a directory shows of an installation. Gathered without changing anything.
struct InstallationEvidence {
    enum class List { Absent, Unreadable, Read };
    bool folder_missing = false;  // the directory itself is not there (a stale record)
    List list = List::Absent;
    std::string list_fault;       // why the list cannot be read (List::Unreadable)
    std::string differing;        // the first listed file that is there but not as listed ("" none)
    std::size_t missing = 0;      // listed files that are not there at all
    bool update_pending = false;  // an update of it was cut short: its own record of the swap is there
};

struct InstallationVerdict {
    bool installation = false;
    std::string reason;  // why, in words, for the log: "it holds no .harrow-files", …
};

// A directory is an installation only on its own evidence: its list is there and readable and
// every listed file that is there is the one listed (size and SHA-256); a file that is gone is a
// damaged installation, which an update repairs. An update cut short there counts too: the next
// run settles it from its own record before anything else. A name that merely looks like one of
// our programs proves nothing: another product's uninstall.exe has that name too.
InstallationVerdict judge_installation(const InstallationEvidence& evidence);

// Where a record of an installation was read.
enum class RecordRoot { CurrentUser, LocalMachine };

// What the run may act with: an elevated (or SYSTEM) run, and a run for every user of the computer.
struct RunScope {
    bool elevated = false;
    bool per_machine = false;
};

// Why a run must not take the directory a record names, or "" when it may. The current user's
// registry can be written by every program the user runs, unelevated: a run for all users never
// takes a directory from it, and an elevated run only one inside the user's own profile, where the
// user's programs can change every file anyway (a per-user installation lives there).
std::string record_refusal(RecordRoot root, RunScope scope, bool inside_profile);

// A file (or a folder on the way to one) in `directory` where the new version installs one of its
// own, and the installation there does not own it.
struct InTheWay {
    bool user_file = false;  // an update in place: the user's file, not a directory to give up on
    std::string message;
};
// `installation_here`: the directory holds an installation (its list), so this is an update in
// place and the entry the user's; otherwise a first installation into a folder that holds another
// product's files, which is a directory to choose again.
InTheWay in_the_way(std::string_view directory, std::string_view path, bool installation_here);

}  // namespace harrow
