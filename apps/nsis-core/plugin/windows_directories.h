#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "engine/directory_rules.h"

namespace harrow::plugin {

// The directory rules' questions answered by Win32: GetFullPathNameW, GetFileAttributesW, and
// GetFileInformationByHandle on a handle opened with backup semantics (folders too).
class WindowsLookup final : public DirectoryLookup {
public:
    std::optional<std::string> full_path(std::string_view path) override;
    EntryKind kind(std::string_view path) override;
    std::optional<FileIdentity> identity(std::string_view path) override;
};

// Creates the directory and every missing ancestor; the folders this call created, outermost
// first, or the system's message.
Result<std::vector<std::string>> create_directories(std::string_view path);

// Removes folders a run created, innermost first: only those that are still empty and are not a
// link (Wine removes a link's target instead).
void remove_created(const std::vector<std::string>& created);

// Creates (or truncates) a test file in the directory, writes to it and deletes it again.
bool can_write_in(std::string_view directory);

// The path as the file system takes it: past MAX_PATH only in its verbatim form.
std::wstring long_form(std::string_view path);

// The system's message for an error code, as every program of ours words it.
std::string system_error_text(unsigned long code);

}  // namespace harrow::plugin
