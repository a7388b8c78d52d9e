#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "options/launch_options.h"

namespace harrow {

struct InstallerSettings {
    std::string version;
    std::string installDir;
    std::string resourceDir;
    bool freshInstall = true;
    Language language = Language::en;
    std::string logoDataUrl;
    bool uninstall = false;
};

InstallerSettings build_settings(const LaunchOptions& options, std::string logo_data_url);

// Compact JSON, members in the order the page expects.
Result<std::string> settings_json(const InstallerSettings& settings);

// "window.__CORVANE_INSTALLER__ = <settings JSON>;"
std::string boot_script(std::string_view settings_json);

// "data:image/png;base64," and the built-in logo.
std::string logo_data_url();
std::string base64_encode(std::string_view bytes);

// <base>/Corvane/InstallerUI/WebView2-<pid>
OsPath web_data_folder(const OsPath& base, unsigned long process_id);

// The process id in the name of a start's data folder ("WebView2-<pid>", decimal, no sign or
// padding), so a later start can tell the folders of ended processes from those still in use.
// Any other name is not ours to touch: nullopt.
std::optional<unsigned long> web_data_folder_process_id(std::string_view folder_name);

}  // namespace harrow
