#pragma once

// The system's folder picker (Win32: IFileOpenDialog from shell32/ole32).

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/os_path.h"

namespace harrow {

// Modal, owned by `owner`, opened at `start` when given. The chosen folder as UTF-8 text; nothing
// when the user cancels or the picker fails.
std::optional<std::string> pick_folder(HWND owner, std::string_view title, const std::optional<OsPath>& start);

}  // namespace harrow
