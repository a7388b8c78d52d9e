#include "engine/browse_start.h"

#include "common/path_rules.h"
#include "common/utf.h"

namespace harrow {

std::optional<OsPath> nearest_existing_directory(System& system, std::string_view current) {
    std::optional<std::string> candidate{std::string(current)};
    // Each parent is strictly shorter than its child, so the walk ends.
    while (candidate && !candidate->empty()) {
        OsPath path = utf8_to_path(*candidate);
        if (auto isDirectory = system.is_directory(path); isDirectory && *isDirectory) return path;
        candidate = parent_path(*candidate, native_path_style());
    }
    return std::nullopt;
}

}  // namespace harrow
