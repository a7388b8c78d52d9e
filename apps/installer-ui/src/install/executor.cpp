/*
 * Carries out a plan as a transaction: the journal is written, a marker file is created, and the
 * marker is renamed before each later step. A failure before the commit leads to the steps being
 * undone in reverse; the marker's last rename is the commit, after which only clean-up runs. Both
 * ways out end by clearing the transaction's folders and records. Because the journal and marker
 * on disk describe every moment in between, the order of these writes is what makes recovery
 * possible.
 */
#include "install/executor.h"

#include <vector>

#include "install/journal.h"
#include "install/step_actions.h"
#include "install/tree.h"

namespace harrow::install {
namespace {

// An empty step path stands for the installation directory itself; failures of the journal or the
// marker arrive with a default Step and are described that way.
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

// The transaction's folders and records go; the records last (the journal before the marker), so
// that a crash in between leaves the next run something to finish from.
Report clear_records(FileSystem& fs, const Places& places, Report report) {
    // The first thing that cannot be deleted ends the clearing with `leftovers` set and the
    // outcome unchanged. The records are then still there for the next run.
    for (std::string_view folder : {kStagingName, kPreviousName}) {
        auto gone = delete_tree(fs, places.install, folder);
        if (!gone || !*gone) {
            report.leftovers = true;
            return report;
        }
    }
    std::vector<std::string> names = {std::string(kJournalName), std::string(kJournalName) + ".new"};
    auto entries = fs.list(places.install);
    if (!entries) {
        report.leftovers = true;
        return report;
    }
    // A marker's name varies with the journal's sum and the step reached, so markers are found by
    // listing. They are appended after the journal names, which gives the deletion order.
    for (const Entry& entry : *entries) {
        if (parse_progress_name(entry.name)) names.push_back(entry.name);
    }
    for (const std::string& name : names) {
        if (!delete_file(fs, places.install, name)) {
            report.leftovers = true;
            return report;
        }
    }
    return report;
}

}  // namespace

Report roll_back(FileSystem& fs, const Places& places, const Plan& plan, std::size_t next) {
    Report report{Outcome::RolledBack, {}, FsErrorKind::Other, false};
    // With 5 steps and next = 2, steps 2, 1 and 0 are undone. A failed commit passes next = 5, and
    // the minimum keeps the count at 5. Step `next` may not have run at all, so undo_step has to
    // accept that.
    std::size_t count = std::min(next + 1, plan.steps.size());
    for (std::size_t i = count; i-- > 0;) {
        const Step& step = plan.steps[i];
        if (auto undone = undo_step(fs, places, step); !undone) {
            // Returning without clear_records keeps the journal and marker, which the next run
            // needs to try again.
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
    // After a successful undo the user is told what stopped the change; if the undo itself failed,
    // that report goes out unchanged.
    auto fail_before = [&](const Step& step, const FsError& error, std::size_t next) {
        Report back = roll_back(fs, places, plan, next);
        if (back.outcome == Outcome::Stuck) return back;
        back.message = describe(places, step, error);
        back.cause = error.kind;
        return back;
    };
    if (auto written = write_atomically(fs, places.install, kJournalName, journal); !written) {
        return fail_before({}, written.error(), 0);
    }
    Progress progress = progress_of(journal, false, 0);
    auto created = fs.create_file(places.install, progress_name(progress));
    if (!created) return fail_before({}, created.error(), 0);
    OpenHandle marker(fs, *created);
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        // The marker was created with step 0 in its name, so the first rename is due before step
        // 1.
        if (i > 0) {
            progress.next = i;
            if (auto moved = fs.rename(marker.get(), places.install, progress_name(progress), std::nullopt); !moved) {
                return fail_before(plan.steps[i], moved.error(), i);
            }
        }
        if (auto done = do_step(fs, places, plan.steps[i], payload, plan.list_text); !done) {
            return fail_before(plan.steps[i], done.error(), i);
        }
    }
    // This rename is the commit. Until it succeeds, a failure still undoes the whole plan.
    progress.committed = true;
    if (auto moved = fs.rename(marker.get(), places.install, progress_name(progress), std::nullopt); !moved) {
        return fail_before({}, moved.error(), plan.steps.size());
    }
    marker.reset();
    return finish(fs, places, plan);
}

}  // namespace harrow::install
