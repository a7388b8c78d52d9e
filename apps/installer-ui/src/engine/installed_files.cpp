/*
 * Keeps the record of the files an installation owns and works out from it what an update or a
 * removal touches. format_file_list writes the text that parse_file_list reads back, and the
 * parser gives up the whole list at the first faulty line. path_key decides when two paths are the
 * same, for the parser, folders_of and plan_swap alike. ProgressSteps stands apart and thins out
 * progress reports.
 */
#include "engine/installed_files.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "common/path_rules.h"
#include "common/unicode_lower.h"

namespace harrow {

namespace {

constexpr std::string_view kHeader = "harrow installed files 1";

// Upper-case digits are refused, so that equal digests are also equal as text.
bool is_sha256(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Takes only the spelling std::to_string writes: "0" passes, "007" and "" do not. The largest
// 64-bit value, 18446744073709551615, has 20 digits; a 20-digit number above it is reported by
// from_chars as out of range.
std::optional<std::uint64_t> decimal(std::string_view text) {
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty parts are kept: a leading, trailing or doubled separator yields one, and
// relative_path_fault depends on that to refuse such paths.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('\\', start);
        parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

}  // namespace

std::string format_file_list(const FileList& files) {
    std::string text(kHeader);
    text += '\n';
    for (const InstalledFile& file : files) {
        text += file.sha256 + ' ' + std::to_string(file.size) + ' ' + file.path + '\n';
    }
    text += "end " + std::to_string(files.size()) + '\n';
    return text;
}

Result<FileList> parse_file_list(std::string_view text) {
    FileList files;
    std::set<std::string> seen;
    std::size_t start = 0;
    std::size_t number = 0;
    bool header = false;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line needs its newline too; otherwise "end 12" cut off after the 1 would read
        // as a complete "end 1".
        if (end == std::string_view::npos) return fail("the list of installed files ends in the middle of a line");
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        const std::string where = "line " + std::to_string(number) + " of the list of installed files";
        if (!header) {
            if (line != kHeader) return fail("the list of installed files has no known header");
            header = true;
            continue;
        }
        // No file line can be mistaken for this one, since its first field must be 64 hex digits.
        if (line.starts_with("end ")) {
            auto count = decimal(line.substr(4));
            // The count must match the lines read and nothing may follow: "end 3" after two files
            // is refused, and so is any text behind a correct end line.
            if (!count || *count != files.size() || start != text.size()) {
                return fail(where + " does not close a whole list");
            }
            return files;
        }
        std::size_t first = line.find(' ');
        // Only the first two spaces separate fields, so a path may contain spaces itself.
        std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) return fail(where + " is not \"<sha256> <size> <path>\"");
        InstalledFile file;
        file.sha256 = std::string(line.substr(0, first));
        auto size = decimal(line.substr(first + 1, second - first - 1));
        file.path = std::string(line.substr(second + 1));
        if (!is_sha256(file.sha256) || !size) return fail(where + " is not \"<sha256> <size> <path>\"");
        file.size = *size;
        if (auto fault = relative_path_fault(file.path)) return fail(where + " names " + *fault);
        // Compared by key, so "App.dll" and "app.dll" count as the same file and the second is
        // refused.
        if (!seen.insert(path_key(file.path)).second) return fail(where + " names " + file.path + " twice");
        files.push_back(std::move(file));
    }
    // Reached when the text runs out before an end line, which includes an empty text.
    return fail("the list of installed files is cut short");
}

std::optional<std::string> relative_path_fault(std::string_view path) {
    // Built up in place: GCC 12 at -O3 takes "x" + std::string(...) for an overlapping copy
    // (GCC bugs 105329 and 105651, false positives).
    std::string quoted(1, '"');
    quoted.append(path);
    quoted += '"';
    if (path.empty()) return "an empty path";
    // '/' has to be refused here because components splits at '\' only: "a/../b" would pass the
    // check below as a single harmless-looking part.
    if (path.find('/') != std::string_view::npos || path.find(':') != std::string_view::npos ||
        path.find('"') != std::string_view::npos) {
        return quoted + ", which is not a plain relative path";
    }
    for (std::string_view part : components(path)) {
        if (part.empty() || part == "." || part == "..") return quoted + ", which leaves its folder";
    }
    if (has_forbidden_name_character(path, PathStyle::Windows) || has_name_windows_changes(path, PathStyle::Windows) ||
        has_device_name(path, PathStyle::Windows)) {
        return quoted + ", which is no file name Windows keeps as written";
    }
    return std::nullopt;
}

std::string path_key(std::string_view relative) {
    return to_lower_full(relative);
}

std::vector<std::string> folders_of(const FileList& files) {
    std::set<std::string> keys;
    std::vector<std::string> folders;
    for (const InstalledFile& file : files) {
        // Climbs from the file's own folder to the top: "bin\x64\app.dll" gives "bin\x64", then
        // "bin". The slash > 0 test keeps slash - 1 from wrapping around.
        for (std::size_t slash = file.path.rfind('\\'); slash != std::string::npos && slash > 0;
             slash = file.path.rfind('\\', slash - 1)) {
            std::string folder = file.path.substr(0, slash);
            if (!keys.insert(path_key(folder)).second) break;  // its ancestors are in already
            folders.push_back(std::move(folder));
        }
    }
    // Deeper folders have more separators; a stable sort keeps the list's order among equals.
    std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
    });
    return folders;
}

SwapPlan plan_swap(const FileList& installed, const FileList& incoming) {
    std::set<std::string> installedKeys;
    std::set<std::string> incomingKeys;
    for (const InstalledFile& file : installed) installedKeys.insert(path_key(file.path));
    for (const InstalledFile& file : incoming) incomingKeys.insert(path_key(file.path));
    SwapPlan plan;
    for (const InstalledFile& file : installed) {
        plan.park.push_back(file.path);
        if (!incomingKeys.contains(path_key(file.path))) plan.dropped.push_back(file.path);
    }
    for (const InstalledFile& file : incoming) {
        if (!installedKeys.contains(path_key(file.path))) plan.added.push_back(file.path);
    }
    return plan;
}

std::optional<int> ProgressSteps::advance(std::uint64_t amount) {
    // Limits the amount to what is left, so done_ never passes total_ and the addition cannot
    // overflow.
    done_ += std::min(amount, total_ - done_);
    // A fiftieth rounded up, at least 1 for a total above zero: 120 gives 3 and 7 gives 1. Adding
    // 49 before dividing could overflow for a huge total.
    const std::uint64_t fiftieth = total_ / 50 + (total_ % 50 != 0 ? 1 : 0);
    // Short of the total, a report waits for a fiftieth of new work; at the total it comes once,
    // however small the last piece, and ended_ silences later calls. With a total of 100 between
    // 10 and 60, a first advance(1) returns nothing, while a first advance(50) returns 10 + 0.5 *
    // 50 = 35.
    if (done_ < total_ ? done_ - reported_ < fiftieth : ended_) return std::nullopt;
    reported_ = done_;
    ended_ = done_ == total_;
    // No work at all counts as finished at the first call; the division below would be 0 / 0.
    if (total_ == 0) return to_;
    const long double share = static_cast<long double>(done_) / static_cast<long double>(total_);
    return from_ + static_cast<int>(share * (to_ - from_));
}

}  // namespace harrow
