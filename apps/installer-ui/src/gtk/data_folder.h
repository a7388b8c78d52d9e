#pragma once

#include "common/os_path.h"

namespace harrow::gtk {

// Where the per-start web data folders go, the counterpart of LOCALAPPDATA: the XDG data folder
// ($XDG_DATA_HOME, else $HOME/.local/share), or the temporary folder when neither names an
// absolute path. Arguments are the environment values, null when unset.
OsPath choose_web_data_base(const char* xdg_data_home, const char* home, const OsPath& temp_dir);

}  // namespace harrow::gtk
