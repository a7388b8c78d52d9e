/*
 * Gathers the status logs that numbered runs left in a folder into one log and removes them. The
 * search first fills a map from run number to path; only then are the files read, appended and
 * deleted, in number order.
 */
#include "core_logs.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <vector>

#include "common/utf.h"
#include "engine/core_log.h"
#include "windows_directories.h"
#include "windows_security.h"

namespace harrow::plugin {

namespace {

// A core's log is a few kilobytes; anything past this is not read (the outcome is then unknown).
constexpr DWORD kLargestLog = 4u << 20;

std::optional<std::string> read_small_file(const std::wstring& path) {
    // The reparse flag opens a link itself rather than its target, which also covers a file
    // replaced by a link after the search saw it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> text;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart <= kLargestLog) {
        std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
        DWORD read = 0;
        // An empty file skips the read and counts as empty text, not as a failure.
        if (bytes.empty() || ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
            bytes.resize(read);
            text = std::move(bytes);
        }
    }
    CloseHandle(file);
    return text;
}

}  // namespace

TakenRuns take_core_logs(std::string_view log, std::string_view folder, std::string_view prefix) {
    TakenRuns taken;
    // The map sorts by number, where a search by name could list run 10 before run 2.
    std::map<unsigned long, std::wstring> runs;
    const std::wstring base = long_form(folder) + L"\\";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((base + utf8_to_wide(prefix) + L"*.status.log").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return taken;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (auto number = run_number_of(wide_to_utf8(found.cFileName), prefix))
            runs.emplace(*number, base + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);

    for (const auto& [number, path] : runs) {
        auto text = read_small_file(path);
        taken.any = true;
        // Overwritten on each turn, even with nothing, so an earlier run's code never stands in
        // for a last run that reported none.
        taken.last_code = text ? reported_exit_code(*text) : std::nullopt;
        // Through the same checks as every other line of the log.
        if (text && !log.empty()) (void)append_to_log(log, *text);
        DeleteFileW(path.c_str());
    }
    return taken;
}

}  // namespace harrow::plugin
