#pragma once

#include <filesystem>

namespace harrow {

// A path as the operating system holds it: wide on Windows, bytes on POSIX. Paths from the command
// line stay in this form so that a name that is not valid Unicode still reaches the file system.
using OsPath = std::filesystem::path;

}  // namespace harrow
