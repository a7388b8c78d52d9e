#pragma once
// Starting the installed application with the interactive user's own rights: an elevated setup
// must not hand its administrator token to a program that downloads and runs content, and a
// SYSTEM run (a deployment tool) has no user at the desktop to start it for.
#include <string>
#include <string_view>

#include "common/result.h"
#include "windows_security.h"

namespace harrow::plugin {

enum class LaunchWay { Directly, WithTheShellsToken, Not };
// An ordinary user's run starts the program itself; an elevated one starts it with the token of
// the desktop's shell (Explorer, which runs with the user's unelevated rights), or itself where no
// desktop shell runs (nobody's unelevated token to borrow); a SYSTEM run starts nothing.
LaunchWay launch_way(RunKind kind, bool shellRuns);
std::string_view launch_way_words(LaunchWay way);

// Starts PROGRAM in FOLDER the way this run's rights call for; the way it took, or why it failed.
Result<LaunchWay> launch_application(std::string_view program, std::string_view folder);

}  // namespace harrow::plugin
