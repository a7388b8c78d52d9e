#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace demo {

// The few things the demo core needs from the system, in UTF-8.
std::filesystem::path own_executable_path();
// The command line after the program's own name, as one text (Windows: the raw command line;
// POSIX: the arguments joined by single spaces, which is what the Windows core would have seen).
std::string command_line_tail(int argc, char** argv);
std::optional<std::string> environment_value(const char* name);
// Marks a copied file as a program the system may start.
void make_executable(const std::filesystem::path& path);

}  // namespace demo
