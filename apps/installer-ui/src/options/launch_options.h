#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/os_path.h"
#include "common/result.h"

namespace harrow {

// One command-line argument as the system hands it over: UTF-16 on Windows, bytes on POSIX.
using NativeArg = OsPath::string_type;

enum class Language { en, zhCn };

struct LaunchOptions {
    std::string version;
    std::string installDir;
    std::string resourceDir;
    bool freshInstall = true;
    Language language = Language::en;
    std::optional<OsPath> installerPath;  // kept as received, never converted to text
    bool uninstall = false;
};

// Reads the arguments after the program's own path, strictly in name-value pairs.
Result<LaunchOptions> parse_launch_options(std::span<const NativeArg> args);

// True when the path names an existing file that is not a directory.
using InstallerFileProbe = std::function<bool(const OsPath&)>;

// The checks that must hold before any window is shown, in their order.
Result<void> check_launch_options(const LaunchOptions& options, const InstallerFileProbe& is_existing_file);

// Absolute, not a root, and free of the characters that would break the uninstaller's last,
// unquoted argument.
Result<void> check_uninstall_directory(std::string_view text);

// The process's own arguments, the program path skipped (Windows: split by the C runtime's rules).
std::vector<NativeArg> split_command_line(std::wstring_view command_line);  // Windows rules, any build

}  // namespace harrow
