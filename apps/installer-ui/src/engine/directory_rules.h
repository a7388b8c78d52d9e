#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace harrow {

// A file or folder as the file system knows it: two names with the same identity are the same
// entry, whatever their spelling (case, "..", a short name, a link, another drive letter).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

enum class EntryKind { Missing, Directory, Other };

// What the directory rules ask the file system. On Windows: GetFullPathNameW, the attributes, and
// GetFileInformationByHandle; in tests, a table.
class DirectoryLookup {
public:
    virtual ~DirectoryLookup() = default;
    // The path as Windows resolves it ("." and "..", a trailing dot or space, forward slashes);
    // nothing when it cannot be resolved.
    virtual std::optional<std::string> full_path(std::string_view path) = 0;
    virtual EntryKind kind(std::string_view path) = 0;
    // Nothing when the entry does not exist or cannot be opened.
    virtual std::optional<FileIdentity> identity(std::string_view path) = 0;
};

enum class DirectoryField { Install, Resource };

// Which directory, which rule (a short word the tests and the log use) and a sentence a person can
// act on, naming the directory and the rule.
struct DirectoryRefusal {
    DirectoryField field;
    std::string rule;
    std::string message;
    bool operator==(const DirectoryRefusal&) const = default;
};

// The directories as they will be created, used and recorded.
struct CheckedDirectories {
    std::string install;
    std::string resource;
    bool operator==(const CheckedDirectories&) const = default;
};

// The longest resolved directory each field may be: past it, a file the programs must write there
// would not fit in a Windows path.
struct DirectoryLimits {
    std::size_t install = 0;
    std::size_t resource = 0;
};

// The limits for an installation whose deepest file is `deepestFile` below the installation
// directory ("staging\\Harrow Launcher.exe"): a file path keeps within 259 characters and a folder
// within 247 (CreateDirectoryW keeps room for an 8.3 name), as programs that are not long-path
// aware can write them.
DirectoryLimits limits_for(std::string_view deepestFile);

// "installation directory" or "data directory".
std::string_view field_words(DirectoryField field);

// The rules every program applies before it uses a directory, Windows syntax: absolute, nothing
// Windows forbids or would change, no device name, resolved, not a root, short enough, no file in
// the way; then the data directory neither the installation directory nor inside it, decided on
// the resolved paths and by identity. Without a resource directory only the installation directory
// is checked. The first failing rule decides.
std::expected<CheckedDirectories, DirectoryRefusal> check_directories(DirectoryLookup& lookup, std::string_view install,
                                                                      std::optional<std::string_view> resource,
                                                                      DirectoryLimits limits);

// The directory as it is used and recorded: its ordinary form, resolved, without trailing
// backslashes (but "C:\"); nothing when it cannot be resolved.
std::optional<std::string> resolved_directory(DirectoryLookup& lookup, std::string_view text);

// Whether two texts name the same directory: the same resolved path (case ignored), or the same
// identity when both exist.
bool same_directory(DirectoryLookup& lookup, std::string_view a, std::string_view b);

// Whether `inner` is `outer` or lies inside it, by resolved path and by identity.
bool is_same_or_inside(DirectoryLookup& lookup, std::string_view inner, std::string_view outer);

}  // namespace harrow
