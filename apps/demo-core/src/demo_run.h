#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace demo {

using EnvironmentLookup = std::function<std::optional<std::string>(const char*)>;

enum class Mode { Install, Uninstall, Application };

// Install or uninstall as chosen by the program's own file name ("uninstall", "Harrow Launcher")
// or, for any other name, by the arguments ("_?=" or "/UI_CHILD" mean uninstall).
Mode choose_mode(const std::filesystem::path& self, std::string_view commandLine);

// Runs one mode to its end and returns the process exit code.
int run_demo(Mode mode, std::string_view commandLine, const std::filesystem::path& self,
             const EnvironmentLookup& environment);

}  // namespace demo
