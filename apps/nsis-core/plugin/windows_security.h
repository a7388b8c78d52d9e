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

}  // namespace harrow::plugin
