#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/os_path.h"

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

// The lengths of the text's prefixes that parent_path yields when applied over and over, the
// text's own length first, found in one pass over the text (a walk up through tens of thousands of
// components must not re-read the text at every step).
std::vector<std::size_t> ancestor_lengths(std::string_view text, PathStyle style);

// The same for a native path by the native style, in its own characters (UTF-16 units on Windows).
std::vector<std::size_t> ancestor_lengths(const OsPath& path);

// The text as a core receives it. Windows: every '/' turned into '\', because NSIS drops '/' from
// paths as an invalid character ("C:/Games" would become "C:Games"). POSIX: unchanged.
std::string backslash_form(std::string_view text, PathStyle style);

// Windows: the text holds a character that Windows forbids in names ('<', '>', '|', '?', '*' or a
// control character); the '?' of a leading "\\?\" prefix is not one. POSIX: never.
bool has_forbidden_name_character(std::string_view text, PathStyle style);

// Windows: the text holds a name that would not reach the disk as written, so the folder made from
// it would be another one: a ':' anywhere but in a drive prefix ("C:\", "\\?\C:\", "\\.\C:\"),
// which Windows takes for the start of a stream name and NSIS drops, or a component that ends in a
// space or a dot, which Windows drops. A component that is exactly "." or ".." is a step, not a
// name, and is left to the textual rules. POSIX: never.
bool has_name_windows_changes(std::string_view text, PathStyle style);

// Windows: a component that names a device rather than a file ("CON", "nul.txt", "COM1", "LPT3.log":
// the name before its first dot, trailing spaces ignored, in any case). Windows opens the device
// instead of creating a folder of that name. POSIX: never.
bool has_device_name(std::string_view text, PathStyle style);

// Windows: a device ("\\.\") or verbatim ("\\?\") path that is not a drive path ("\\?\C:\...") or,
// for verbatim paths, a share path ("\\?\UNC\server\share..."): a pipe, a volume by its GUID, a
// physical drive. Also a verbatim path with a "." or ".." component, which Windows would not
// resolve and cannot create. POSIX: never.
bool has_unusable_prefix(std::string_view text, PathStyle style);

// Why a directory text cannot be used as it stands, the first reason in this order; nothing when it
// can. Every program that decides about a directory asks this one question.
enum class DirectoryFault {
    NotAbsolute,         // relative, drive-relative, rooted on the current drive, or holds '"'
    ForbiddenCharacter,  // has_forbidden_name_character
    UnusablePrefix,      // has_unusable_prefix
    ChangedName,         // has_name_windows_changes
    DeviceName,          // has_device_name
};
std::optional<DirectoryFault> directory_fault(std::string_view text, PathStyle style);

// Windows: a drive or share path written with a device or verbatim prefix, in its ordinary form
// ("\\?\C:\Games" is "C:\Games", "\\?\UNC\server\share" is "\\server\share"); anything else
// unchanged. POSIX: unchanged.
std::string ordinary_form(std::string_view text, PathStyle style);

// The text used to compare two directories: trailing separators removed; on Windows every '/'
// turned into '\' and the text lower-cased with the full Unicode mapping. Nothing is resolved.
std::string comparison_form(std::string_view text, PathStyle style);

}  // namespace harrow
