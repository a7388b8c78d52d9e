#include "install/executor.h"

#include "install/journal.h"
#include "install/step_actions.h"
#include "install/tree.h"

namespace harrow::install {
namespace {

std::string describe(const Places& places, const Step& step, const FsError& error) {
    std::string where = step.path.empty() ? places.directory : join_path(places.directory, step.path);
    switch (error.kind) {
        case FsErrorKind::InUse: return where + " could not be replaced: it is in use";
        case FsErrorKind::AccessDenied: return where + " could not be replaced: it is write-protected";
        case FsErrorKind::DiskFull: return "There is not enough free space on the disk for " + places.directory;
        case FsErrorKind::IsLink: return where + " is a link to another place, which this setup does not follow";
        case FsErrorKind::Exists: return where + " changed while the setup was working (" + error.text + ")";
        default: return where + ": " + error.text;
    }
}

// The transaction's folders and records go; the records last, so that a crash in between leaves
// the next run something to finish from.
Report clear_records(FileSystem& fs, const Places& places, Report report) {
    for (std::string_view folder : {kStagingName, kPreviousName}) {
        auto gone = delete_tree(fs, places.install, folder);
        if (!gone || !*gone) {
            report.leftovers = true;
            return report;
        }
    }
    for (std::string_view name : {kJournalName, kProgressName}) {
        if (!delete_file(fs, places.install, name) || !delete_file(fs, places.install, std::string(name) + ".new")) {
            report.leftovers = true;
            return report;
        }
    }
    return report;
}

}  // namespace

Report roll_back(FileSystem& fs, const Places& places, const Plan& plan, std::size_t next) {
    Report report{Outcome::RolledBack, {}, FsErrorKind::Other, false};
    std::size_t count = std::min(next + 1, plan.steps.size());
    for (std::size_t i = count; i-- > 0;) {
        const Step& step = plan.steps[i];
        if (auto undone = undo_step(fs, places, step); !undone) {
            return {Outcome::Stuck,
                    describe(places, step, undone.error()) + "; the previous state could not be put back in " +
                        places.directory,
                    undone.error().kind, true};
        }
    }
    return clear_records(fs, places, report);
}

Report finish(FileSystem& fs, const Places& places, const Plan& plan) {
    Report report{Outcome::Committed, {}, FsErrorKind::Other, false};
    for (const Step& step : plan.cleanup) {
        // A folder that cannot go now is left: the change itself is complete.
        (void)do_step(fs, places, step, {}, {});
    }
    return clear_records(fs, places, report);
}

Report execute(FileSystem& fs, const Places& places, const Plan& plan, const Payload& payload) {
    const std::string journal = format_journal(plan);
    const std::string sum = journal_sum(journal);
    if (auto written = write_atomically(fs, places.install, kJournalName, journal); !written) {
        Report report{Outcome::RolledBack, describe(places, {}, written.error()), written.error().kind, false};
        return clear_records(fs, places, report);
    }
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        auto recorded = write_atomically(fs, places.install, kProgressName, format_progress({sum, false, i}));
        auto done = recorded ? do_step(fs, places, plan.steps[i], payload, plan.list_text) : recorded;
        if (!done) {
            Report back = roll_back(fs, places, plan, i);
            if (back.outcome == Outcome::Stuck) return back;
            back.message = describe(places, plan.steps[i], done.error());
            back.cause = done.error().kind;
            return back;
        }
    }
    if (auto committed =
            write_atomically(fs, places.install, kProgressName, format_progress({sum, true, plan.steps.size()}));
        !committed) {
        Report back = roll_back(fs, places, plan, plan.steps.size());
        if (back.outcome == Outcome::Stuck) return back;
        back.message = describe(places, {}, committed.error());
        back.cause = committed.error().kind;
        return back;
    }
    return finish(fs, places, plan);
}

}  // namespace harrow::install
