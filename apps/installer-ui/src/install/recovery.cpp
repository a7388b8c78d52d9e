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
    auto progress = read_record(fs, places.install, kProgressName);
    if (!journal) return stuck(places, journal.error().text);
    if (!progress) return stuck(places, progress.error().text);
    // Written before the first step and removed after the last record: a progress record alone is
    // what a finished clean-up left, a journal alone one that never got to its first step.
    if (!*journal) {
        Report report{*progress ? Outcome::RolledBack : Outcome::Nothing, {}, FsErrorKind::Other, false};
        if (*progress) {
            if (auto parsed = parse_progress(**progress); parsed && parsed->committed)
                report.outcome = Outcome::Committed;
        }
        for (std::string_view name : {kProgressName}) {
            if (!delete_file(fs, places.install, name)) report.leftovers = true;
        }
        for (std::string name : {std::string(kJournalName) + ".new", std::string(kProgressName) + ".new"}) {
            if (!delete_file(fs, places.install, name)) report.leftovers = true;
        }
        return report;
    }
    auto plan = parse_journal(**journal);
    if (!plan) {
        if (*progress) return stuck(places, plan.error());
        // Torn before any step ran: there is nothing to undo.
        Plan nothing;
        return roll_back(fs, places, nothing, 0);
    }
    if (!*progress) return roll_back(fs, places, *plan, 0);
    auto state = parse_progress(**progress);
    if (!state || state->journal != journal_sum(**journal)) {
        // Each undo looks at the disk first, so undoing every step is safe when the record of how
        // far they went cannot be read.
        return roll_back(fs, places, *plan, plan->steps.size());
    }
    if (state->committed) return finish(fs, places, *plan);
    return roll_back(fs, places, *plan, state->next);
}

}  // namespace harrow::install
