#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

// The arguments as an NSIS core sees them in its one command-line text: "/FLAG", "/KEY=value",
// "/KEY=\"value with spaces\"", and "_?=" whose value is the whole rest of the line, unquoted.
struct CoreCommandLine {
    std::set<std::string> flags;
    std::map<std::string, std::string> values;
    std::optional<std::string> runInPlaceDir;  // the "_?=" value
    std::vector<std::string> unexpected;       // anything that is none of the above
};

// Parses the text after the program's own name. A value whose opening quote is never closed is
// recorded as unexpected.
CoreCommandLine parse_core_command_line(std::string_view text);

}  // namespace demo
