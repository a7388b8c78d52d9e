#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harrow {

// Directory texts are checked by the syntax of the platform the program runs on: Windows rules
// (drive letters, UNC shares, verbatim prefixes) for the product, the POSIX analogue for the Linux
// build. Both are pure text functions, so both are tested on every build.
enum class PathStyle { Windows, Posix };

PathStyle native_path_style();

// Windows: a prefix (drive letter, UNC server and share, device or verbatim prefix) and a root.
// POSIX: begins with '/'.
bool is_absolute_path(std::string_view text, PathStyle style);

// The parent of an absolute path, or nothing for a root (C:\, \\server\share, /) .
std::optional<std::string> parent_path(std::string_view text, PathStyle style);

// The text used to compare two directories: trailing separators removed; on Windows every '/'
// turned into '\' and the text lower-cased with the full Unicode mapping. Nothing is resolved.
std::string comparison_form(std::string_view text, PathStyle style);

}  // namespace harrow
