#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace harrow {

// The arguments as an NSIS program sees them in its one command-line text: "/FLAG", "/KEY=value",
// "/KEY=\"value with spaces\"", and "_?=" and "/D=" whose values are the whole rest of the line,
// unquoted (NSIS's own convention: both come last).
struct CoreCommandLine {
    std::set<std::string> flags;
    std::map<std::string, std::string> values;
    std::optional<std::string> runInPlaceDir;  // the "_?=" value
    std::optional<std::string> installDir;     // the "/D=" value
    std::vector<std::string> unexpected;       // anything that is none of the above
};

// Parses the text after the program's own name. A value whose opening quote is never closed is
// recorded as unexpected.
CoreCommandLine parse_core_command_line(std::string_view text);

// The text after the program's own name in a whole process command line: the name is quoted, or
// ends at the first space or tab.
std::string_view arguments_of_command_line(std::string_view commandLine);

}  // namespace harrow
