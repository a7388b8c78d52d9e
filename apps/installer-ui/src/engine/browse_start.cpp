#include "engine/browse_start.h"

#include "common/path_rules.h"
#include "common/utf.h"

namespace harrow {

std::optional<OsPath> nearest_existing_directory(System& system, std::string_view current) {
    // The text and each of its parents are prefixes of it. They are found in one pass, and one
    // native path is cut back to each in turn, so a text of many thousand components costs one
    // pass plus the system's own answers, not a pass per component.
    std::vector<std::size_t> lengths = ancestor_lengths(current, native_path_style());
    if (current.empty()) return std::nullopt;
    // Separators are ASCII, so the text converts piece by piece, between two prefix ends, to the
    // same native path as a whole.
    std::vector<std::size_t> nativeLengths(lengths.size());
    OsPath::string_type native;
    std::size_t converted = 0;
    for (std::size_t i = lengths.size(); i-- > 0;) {
        native += utf8_to_path(current.substr(converted, lengths[i] - converted)).native();
        converted = lengths[i];
        nativeLengths[i] = native.size();
    }
    OsPath path(std::move(native));
    for (std::size_t length : nativeLengths) {
        if (length == 0) break;
        path.truncate(length);
        if (auto isDirectory = system.is_directory(path); isDirectory && *isDirectory) return path;
    }
    return std::nullopt;
}

}  // namespace harrow
