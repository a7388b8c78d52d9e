#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "engine/normalised_request.h"

namespace harrow {

// "/KEY=\"value\"": the value goes in as it stands, never escaped, as the core reads it.
std::string keyed_argument(std::string_view key, std::string_view value);

// The installation core's arguments, the directories as the request holds them.
std::vector<std::string> build_install_arguments(const NormalisedRequest& request, std::string_view statusPath);

// The uninstallation core's arguments; the directory goes last and unquoted after "_?=".
std::vector<std::string> build_uninstall_arguments(std::string_view statusPath, bool deleteAppData,
                                                   std::string_view installDir);

// Values are inserted unescaped, so a double quote would end the value early and let the rest of
// the text become arguments of its own; a NUL would cut the command line short; and NSIS reads
// " /D=" and " _?=" as its own switches wherever they stand, taking the rest of the command line
// as a directory. Such a value is refused before any core is started. `what` names the value in
// the message.
Result<void> check_argument_value(std::string_view what, std::string_view value);

}  // namespace harrow
