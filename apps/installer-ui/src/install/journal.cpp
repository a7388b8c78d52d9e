/*
 * Turns a plan into a line-based text and back, and keeps the small files a change is recorded in.
 * The text is a header, a kind line, one line per step and a closing checksum line; reading checks
 * the checksum first, then the header, then each line, and refuses the whole text at the first
 * thing it does not know. Progress is held in a file name, tied to its journal by the start of the
 * journal's hash. The two file helpers at the end report failures as values and can be repeated
 * after a crash.
 */
#include "install/journal.h"

#include <array>
#include <charconv>

#include "engine/installed_files.h"
#include "engine/sha256.h"
#include "install/tree.h"

namespace harrow::install {
namespace {

constexpr std::string_view kJournalHeader = "harrow journal 1";

// Positions here are the numeric values of StepKind, and the same holds for Area and PlanKind
// below. Writing indexes the array and reading casts the index back, so a reordered or added
// enumerator needs the same change here.
constexpr std::array<std::string_view, 11> kStepNames = {
    "make-folder", "stage",  "clear-read-only", "set-read-only", "keep",        "place",
    "park",        "rename", "remove-folder",   "delete-data",   "remove-empty"};
constexpr std::array<std::string_view, 4> kAreaNames = {"install", "staging", "previous", "data"};
constexpr std::array<std::string_view, 3> kPlanNames = {"install", "update", "remove"};

template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) return i;
    }
    return std::nullopt;
}

// The whole text must be digits that fit 64 bits: "", "-1", "12x" and an overflowing value all
// give nullopt. Leading zeros pass, so "07" reads as 7.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty parts are kept, so "a\t\t" gives "a", "" and "". parse_step relies on this to find three
// fields when a step has no path or target. The parts are views into `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// After the tag come eleven words separated by spaces, then the path and the target, each after a
// tab, so that spaces in a path do no harm. An empty hash is written as "-" to keep the word count
// fixed. parse_step reads the words by position, so the two must change together.
std::string format_step(std::string_view tag, const Step& step) {
    std::string line(tag);
    line += ' ';
    line += kStepNames[static_cast<std::size_t>(step.kind)];
    line += ' ';
    line += kAreaNames[static_cast<std::size_t>(step.area)];
    line += ' ' + std::to_string(step.data) + ' ' + (step.replace ? "1" : "0") + ' ' + (step.read_only ? "1" : "0") +
            ' ' + std::to_string(step.size) + ' ' + (step.sha256.empty() ? "-" : step.sha256) + ' ' +
            std::to_string(step.id.volume) + ' ' + std::to_string(step.id.index) + ' ' +
            std::to_string(step.kept_size) + ' ' + (step.kept_sha256.empty() ? "-" : step.kept_sha256) + '\t' +
            step.path + '\t' + step.to + '\n';
    return line;
}

// Expects the line without its tag. Words 0 to 10 follow the order in format_step: kind, area,
// data, replace, read_only, size, sha256, volume, index, kept_size, kept_sha256.
std::optional<Step> parse_step(std::string_view line) {
    auto fields = split(line, '\t');
    if (fields.size() != 3) return std::nullopt;
    auto words = split(fields[0], ' ');
    if (words.size() != 11) return std::nullopt;
    auto kind = index_of(kStepNames, words[0]);
    auto area = index_of(kAreaNames, words[1]);
    auto data = number(words[2]);
    auto size = number(words[5]);
    auto volume = number(words[7]);
    auto index = number(words[8]);
    auto kept_size = number(words[9]);
    if (!kind || !area || !data || !size || !volume || !index || !kept_size || (words[3] != "0" && words[3] != "1") ||
        (words[4] != "0" && words[4] != "1")) {
        return std::nullopt;
    }
    Step step;
    step.kind = static_cast<StepKind>(*kind);
    step.area = static_cast<Area>(*area);
    step.data = *data;
    step.replace = words[3] == "1";
    step.read_only = words[4] == "1";
    step.size = *size;
    if (words[6] != "-") step.sha256 = std::string(words[6]);
    step.id = {*volume, *index};
    step.kept_size = *kept_size;
    if (words[10] != "-") step.kept_sha256 = std::string(words[10]);
    step.path = std::string(fields[1]);
    step.to = std::string(fields[2]);
    // Every name a step acts on stays inside its folder, whoever wrote the journal.
    for (const std::string& path : {step.path, step.to}) {
        if (!path.empty() && relative_path_fault(path)) return std::nullopt;
    }
    return step;
}

// The lines of a record whose last line is "sum <sha256 of everything before it>".
Result<std::vector<std::string_view>> checked_lines(std::string_view text, std::string_view header) {
    if (!text.ends_with('\n')) return fail("the record is cut short");
    // The search starts before the final line feed and so finds the one that ends the body. For
    // "h\nsum X\n" the body is "h\n" and the sum line is "sum X".
    std::size_t last = text.rfind('\n', text.size() - 2);
    std::string_view body = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
    std::string_view sum = text.substr(body.size(), text.size() - body.size() - 1);
    if (sum != "sum " + sha256_hex(body)) return fail("the record is damaged");
    // The body's own last line feed is dropped first; otherwise split would add an empty line at
    // the end.
    auto lines = split(body.substr(0, body.empty() ? 0 : body.size() - 1), '\n');
    if (lines.empty() || lines.front() != header) return fail("the record has no known header");
    lines.erase(lines.begin());
    return lines;
}

std::string sealed(std::string body) {
    // The hash is computed before anything is appended, so it covers exactly what checked_lines
    // takes as the body.
    body += "sum " + sha256_hex(body) + '\n';
    return body;
}

}  // namespace

// Steps are written in plan order, which is the order they run in; undoing after a crash depends
// on reading back the same order.
std::string format_journal(const Plan& plan) {
    std::string text(kJournalHeader);
    text += "\nkind ";
    text += kPlanNames[static_cast<std::size_t>(plan.kind)];
    text += '\n';
    for (const Step& step : plan.steps) text += format_step("step", step);
    for (const Step& step : plan.cleanup) text += format_step("cleanup", step);
    return sealed(std::move(text));
}

// This hashes the whole text, its closing sum line included, so it differs from the sum written
// inside the journal.
std::string journal_sum(std::string_view journal_text) {
    return sha256_hex(journal_text);
}

Result<Plan> parse_journal(std::string_view text) {
    auto lines = checked_lines(text, kJournalHeader);
    if (!lines) return fail("The journal cannot be read: " + lines.error());
    Plan plan;
    if (lines->empty() || !(*lines)[0].starts_with("kind ")) return fail("The journal names no kind of change");
    auto kind = index_of(kPlanNames, (*lines)[0].substr(5));
    if (!kind) return fail("The journal names no kind of change");
    plan.kind = static_cast<PlanKind>(*kind);
    for (std::size_t i = 1; i < lines->size(); ++i) {
        std::string_view line = (*lines)[i];
        bool cleanup = line.starts_with("cleanup ");
        if (!cleanup && !line.starts_with("step ")) return fail("The journal has a line it does not know");
        // 8 and 5 are the lengths of "cleanup " and "step ".
        auto step = parse_step(line.substr(cleanup ? 8 : 5));
        if (!step) return fail("The journal has a step it does not know");
        (cleanup ? plan.cleanup : plan.steps).push_back(std::move(*step));
    }
    return plan;
}

std::string progress_name(const Progress& progress) {
    return std::string(kProgressName) + '.' + progress.journal + '.' +
           (progress.committed ? std::string("committed") : std::to_string(progress.next));
}

std::optional<Progress> parse_progress_name(std::string_view name) {
    // The 18 characters after the prefix are a dot, 16 characters of the journal's sum and another
    // dot. With a prefix of length n, the dots sit at n and n + 17 and the state starts at n + 18.
    if (!name.starts_with(kProgressName) || name.size() < kProgressName.size() + 18 ||
        name[kProgressName.size()] != '.' || name[kProgressName.size() + 17] != '.') {
        return std::nullopt;
    }
    Progress progress;
    progress.journal = std::string(name.substr(kProgressName.size() + 1, 16));
    std::string_view state = name.substr(kProgressName.size() + 18);
    if (state == "committed") {
        progress.committed = true;
        return progress;
    }
    auto next = number(state);
    // number accepts leading zeros, but progress_name never writes them, so a state such as "07"
    // is refused as not one of ours.
    if (!next || (state.size() > 1 && state.front() == '0')) return std::nullopt;
    progress.next = *next;
    return progress;
}

Progress progress_of(std::string_view journal_text, bool committed, std::size_t next) {
    return {journal_sum(journal_text).substr(0, 16), committed, next};
}

FsResult<void> delete_file(FileSystem& fs, FileSystem::Handle folder, std::string_view name) {
    auto file = fs.open_file(folder, name);
    if (!file) {
        if (file.error().kind == FsErrorKind::Absent) return {};
        return std::unexpected(file.error());
    }
    OpenHandle handle(fs, *file);
    auto info = fs.info(handle.get());
    if (!info) return std::unexpected(info.error());
    // Windows refuses to delete a read-only file, so the attribute has to go first.
    if (info->read_only) {
        if (auto cleared = fs.set_read_only(handle.get(), false); !cleared) return cleared;
    }
    return fs.remove(handle.get());
}

FsResult<void> write_atomically(FileSystem& fs, FileSystem::Handle folder, std::string_view name,
                                std::string_view text) {
    const std::string temporary = std::string(name) + ".new";
    if (auto cleared = delete_file(fs, folder, temporary); !cleared) return cleared;
    auto created = fs.create_file(folder, temporary);
    if (!created) return std::unexpected(created.error());
    OpenHandle file(fs, *created);
    // Stays empty when `name` does not exist, and the rename then demands a free name. Otherwise
    // it holds the id of the file seen here, so a file swapped in before the rename is not
    // overwritten.
    std::optional<FileId> replacing;
    auto written = fs.write(file.get(), text);
    // `written` carries the first error through the following steps, each of which runs only while
    // it holds success. The flush comes before the rename so that the name never points at text
    // still waiting to be written.
    if (written) written = fs.flush(file.get());
    if (written) {
        auto existing = fs.open_file(folder, name);
        if (existing) {
            OpenHandle old(fs, *existing);
            auto info = fs.info(old.get());
            if (info) {
                replacing = info->id;
            } else {
                written = std::unexpected(info.error());
            }
        } else if (existing.error().kind != FsErrorKind::Absent) {
            written = std::unexpected(existing.error());
        }
    }
    if (written) written = fs.rename(file.get(), folder, name, replacing);
    // The handle is closed before the temporary file is deleted. A failure of that deletion is
    // dropped, so the caller sees the error that mattered.
    if (!written) {
        file.reset();
        (void)delete_file(fs, folder, temporary);
    }
    return written;
}

}  // namespace harrow::install
