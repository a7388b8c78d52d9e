#pragma once

#include <optional>
#include <string_view>

#include "common/os_path.h"
#include "engine/system.h"

namespace harrow {

// Where the folder picker opens: the text itself or its nearest parent that is an existing
// directory. Nothing when none is (the empty text included); the picker then uses its default.
std::optional<OsPath> nearest_existing_directory(System& system, std::string_view current);

}  // namespace harrow
