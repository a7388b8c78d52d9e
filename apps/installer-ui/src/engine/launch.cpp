/*
 * Starts the installed application, found by its fixed file name in the installation directory.
 */
#include "engine/launch.h"

#include "common/utf.h"

namespace harrow {

Result<void> launch_application(System& system, std::string_view installDir) {
    return system.launch_detached(utf8_to_path(installDir) / utf8_to_path(application_file_name));
}

}  // namespace harrow
