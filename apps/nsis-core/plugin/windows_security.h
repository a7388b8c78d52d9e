#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace harrow::plugin {

// Whose rights this process runs with: the local system account (a deployment tool), an elevated
// administrator, or an ordinary user.
enum class RunKind { System, Elevated, User };
RunKind run_kind();

// A new folder in `parent` under an unpredictable name ("harrow-" and 128 random bits) that only
// SYSTEM, the Administrators and this process's user can open: nothing another user made first
// can be taken for it, and nobody else can read or change what goes in. Its path, or why not.
Result<std::string> make_private_folder(std::string_view parent);

// Appends UTF-8 text to the log, created when missing. Never through a link (a reparse point, or a
// file with a second name), and, in an elevated or SYSTEM run, only into a file owned by the
// Administrators, SYSTEM or this process's user: another user cannot make such a run write into a
// file of their choosing.
Result<void> append_to_log(std::string_view path, std::string_view text);

// Gives a per-machine installation directory the protection the Program Files folder has:
// inheritance from its parent broken, full control for SYSTEM and the Administrators, read and
// execute for Users, owned by the Administrators. Outside Program Files a folder otherwise
// inherits its parent's ACL (C:\ lets every signed-in user create and change files), and
// administrators run the programs in it.
Result<void> protect_machine_folder(std::string_view path);

// One setup or uninstaller at a time, per user and per machine. Every run takes the user's own
// guard, "Local\\HarrowLauncherSetup-<user SID>": another user's setup never blocks this user's
// per-user installation, and no other user can create this user's name in this session. An
// elevated or SYSTEM run (the only kind that installs for every user) also takes the machine's
// guard, "Global\\HarrowLauncherSetup", created with a DACL that admits only SYSTEM and the
// Administrators; one that exists but was not made by them (any user can create a global name
// first) is somebody squatting it, and is ignored rather than obeyed.
struct GuardClaim {
    bool claimed = false;  // false: a run of ours holds one of the guards
    std::string note;      // for the log: a squatted guard that was ignored
};
// The guards stay held until the process ends (the system closes the handles, also on a kill).
GuardClaim claim_guards();
std::string user_guard_name();
inline constexpr const char* kMachineGuardName = "Global\\HarrowLauncherSetup";

}  // namespace harrow::plugin
