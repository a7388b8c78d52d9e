#include "gtk/data_folder.h"

namespace harrow::gtk {

namespace {

// The XDG rules ignore a relative value; so do we, rather than scatter folders below the working
// directory.
bool absolute(const char* value) {
    return value != nullptr && value[0] == '/';
}

}  // namespace

OsPath choose_web_data_base(const char* xdg_data_home, const char* home, const OsPath& temp_dir) {
    if (absolute(xdg_data_home)) return OsPath(xdg_data_home);
    if (absolute(home)) return OsPath(home) / ".local" / "share";
    return temp_dir;
}

}  // namespace harrow::gtk
