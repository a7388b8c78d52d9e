// The demo core's system access on POSIX: /proc/self/exe and getenv.
#include <cstdlib>

#include "demo_platform.h"

namespace demo {

std::filesystem::path own_executable_path() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

// Without arguments the result is empty; the space goes in front of all but the first, so none
// leads or trails.
std::string command_line_tail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty text counts as unset, as it does on Windows.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

void make_executable(const std::filesystem::path& path) {
    using std::filesystem::perms;
    // The overload with an error code does not throw, so a failed change is passed over.
    std::error_code ignored;
    std::filesystem::permissions(
        path, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec,
        ignored);
}

}  // namespace demo
