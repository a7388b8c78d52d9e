#include "install/recovery.h"

#include "install/journal.h"
#include "install/tree.h"

namespace harrow::install {
namespace {

// The whole text of a record, nothing when it is absent.
FsResult<std::optional<std::string>> read_record(FileSystem& fs, FileSystem::Handle folder, std::string_view name) {
    auto opened = fs.open_file(folder, name);
    if (!opened) {
        if (opened.error().kind == FsErrorKind::Absent) return std::optional<std::string>();
        return std::unexpected(opened.error());
    }
    OpenHandle file(fs, *opened);
    auto text = fs.read(file.get());
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

Report stuck(const Places& places, std::string why) {
    return {Outcome::Stuck, "A change of " + places.directory + " was cut short and cannot be settled: " + why,
            FsErrorKind::Other, true};
}

}  // namespace

Report recover(FileSystem& fs, const Places& places) {
    auto journal = read_record(fs, places.install, kJournalName);
    if (!journal) return stuck(places, journal.error().text);
    auto entries = fs.list(places.install);
    if (!entries) return stuck(places, entries.error().text);
    std::optional<Progress> progress;
    bool leftover_record = false;
    for (const Entry& entry : *entries) {
        if (auto parsed = parse_progress_name(entry.name)) {
            // One marker is renamed along; a second can only be one that a deletion left.
            if (!progress || parsed->committed) progress = parsed;
            leftover_record = true;
        }
        if (entry.name == std::string(kJournalName) + ".new") leftover_record = true;
    }
    Plan nothing;
    if (!*journal) {
        // The journal is written before the marker and deleted before it: a marker alone is what
        // a finished change left of its records, a ".new" one a journal that was never written.
        if (!leftover_record) return {};
        Report report = roll_back(fs, places, nothing, 0);
        report.outcome = progress && progress->committed ? Outcome::Committed : Outcome::RolledBack;
        return report;
    }
    auto plan = parse_journal(**journal);
    // A journal the disk tore was never followed by a marker: no step ran.
    if (!plan) return progress ? stuck(places, plan.error()) : roll_back(fs, places, nothing, 0);
    if (!progress) return roll_back(fs, places, *plan, 0);
    if (progress->journal != progress_of(**journal, false, 0).journal) {
        // Each undo looks at the disk first, so undoing every step is safe when the marker is not
        // this journal's.
        return roll_back(fs, places, *plan, plan->steps.size());
    }
    if (progress->committed) return finish(fs, places, *plan);
    return roll_back(fs, places, *plan, progress->next);
}

}  // namespace harrow::install
