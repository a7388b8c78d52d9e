// Every scenario of the table is run with the process ending before each change the transaction
// makes (and with each write torn in half), and with each adversary move just before each change;
// then the next run recovers, and the invariants are checked. A counterexample is printed as the
// list of changes that led to it: the first one found is the shortest, since crash points and move
// points are tried in order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>

#include "engine/sha256.h"
#include "install/executor.h"
#include "install/recovery.h"
#include "install/tree.h"
#include "scenario.h"

namespace harrow::install::test {
namespace {

using model::ModelFileSystem;

struct Scenario {
    std::string name;
    // Installed files (recorded in a list when has_list).
    Version installed;
    bool has_list = true;
    Version others;  // the user's and other products' files, relative to volume 0's root
    std::vector<std::pair<std::string, std::string>> links;  // on volume 0 -> a folder on volume 1
    std::optional<Version> incoming;                         // nothing: a removal
    bool delete_data = false;
    bool hard_links = true;  // false: a FAT volume, where the old file is kept as a copy
    // When set, the clean run must be refused for exactly this kind and leave both volumes
    // unchanged. When empty, a refusal is itself a failure.
    std::optional<RefusalKind> refused;
};

// What another program or the user may do to the disk between two changes of the transaction.
// Explorer::apply carries a move out and adjusts what the checks expect afterwards.
enum class Move { None, UserFile, SwapForLink, ReadOnly, Hold, FillDisk };
const char* move_name(Move move) {
    switch (move) {
        case Move::None: return "none";
        case Move::UserFile: return "a user's file where the plan writes";
        case Move::SwapForLink: return "a folder swapped for a link";
        case Move::ReadOnly: return "a file made read-only";
        case Move::Hold: return "a file held open";
        case Move::FillDisk: return "the disk filled";
    }
    return "";
}

// The faults of one run. crash and move_at are indices of changes counted from 0, and the fault
// comes just before that change; recovery_crash counts from the first change recovery makes. With
// everything at its default the run is the clean one.
struct Run {
    std::optional<std::size_t> crash;
    bool tear = false;
    std::optional<std::size_t> recovery_crash;
    Move move = Move::None;
    std::size_t move_at = 0;
};

struct Stats {
    std::size_t scenarios = 0;
    std::size_t crash_runs = 0;
    std::size_t double_crash_runs = 0;
    std::size_t adversary_runs = 0;
    // Hashes of the formatted dumps of volume 0, taken at a crash and after recovery, so the same
    // disk reached by different runs counts once.
    std::set<std::size_t> states;
};

std::string key_of_path(std::string_view path) {
    return ModelFileSystem::key_of(path);
}

std::string in_dir(const std::string& relative) {
    return join_path(kDirectory, relative);
}

// A path's entry, found as Windows finds it: ignoring case.
struct Found {
    // The path as the disk spells it, kept because the map's key no longer shows case and a
    // case-only rename has to be checked.
    std::string spelling;
    std::string description;
};
std::map<std::string, Found> by_key(const std::map<std::string, std::string>& dump) {
    std::map<std::string, Found> keyed;
    for (const auto& [path, description] : dump) keyed[key_of_path(path)] = {path, description};
    return keyed;
}

// Drops "file " and the three characters "rw " or "ro ", eight in total: "file ro licence" gives
// "licence". What is not a file comes back in angle brackets, such as "<folder>", to keep it apart
// from file contents.
std::string content_of(const std::string& description) {
    return description.starts_with("file ") ? description.substr(8) : "<" + description + ">";
}

// Runs one scenario under many faults. The clean run has to come first: it makes the plan, picks
// the adversary's targets and records the changes over which explore lays the faults. The scenario
// and the statistics are held by reference and must outlive the explorer.
class Explorer {
public:
    Explorer(const Scenario& scenario, Stats& stats) : s_(scenario), stats_(stats) {
        if (s_.has_list) {
            for (const FileSpec& file : s_.installed) old_[key_of_path(in_dir(file.path))] = file;
            // The file list counts as an owned file like the others, so a run must leave it whole
            // and matching the version that won.
            old_[key_of_path(in_dir(std::string(kFileListName)))] = {std::string(kFileListName),
                                                                     list_text_of(s_.installed)};
        }
        // A file of the list that the disk holds otherwise (a damaged one) is old as the disk has it.
        for (const FileSpec& file : s_.others) {
            // The paths in others start at the volume's root, so they are looked up without
            // in_dir. Just the content is replaced; spelling and the read-only flag stay those of
            // the installed version.
            if (auto owned = old_.find(key_of_path(file.path)); owned != old_.end())
                owned->second.content = file.content;
        }
        if (s_.incoming) {
            for (const FileSpec& file : *s_.incoming) new_[key_of_path(in_dir(file.path))] = file;
            new_[key_of_path(in_dir(std::string(kFileListName)))] = {std::string(kFileListName),
                                                                     list_text_of(*s_.incoming)};
        }
    }

    void build(ModelFileSystem& fs) const {
        fs.add_volume(UINT64_MAX);
        if (!s_.hard_links) fs.without_hard_links(0);
        fs.put_folder(0, kDirectory);
        for (const FileSpec& file : s_.installed) fs.put_file(0, in_dir(file.path), file.content, file.read_only);
        if (s_.has_list) fs.put_file(0, in_dir(std::string(kFileListName)), list_text_of(s_.installed));
        // Comes after the installed files because a scenario may name an owned path here to damage
        // it, as the repair does with res\a.txt.
        for (const FileSpec& file : s_.others) fs.put_file(0, file.path, file.content, file.read_only);
        for (const auto& [path, target] : s_.links) {
            // Gives the link's target something to lose: whoever follows the link and changes this
            // file shows up in the comparison of volume 1.
            fs.put_file(1, join_path(target, "elsewhere.txt"), "not ours");
            fs.put_link(0, path, 1, target);
        }
        if (s_.delete_data) {
            fs.put_file(0, join_path(join_path(kDataParent, kDataName), "settings.json"), "{}");
            fs.put_file(0, join_path(join_path(kDataParent, kDataName), "cache\\a.bin"), "cache");
            // The data folder holds a link to saves on the other volume. The removal has to delete
            // the settings and the cache without reaching through the link.
            fs.put_file(1, "Saves\\slot1", "the user's save");
            fs.put_link(0, join_path(join_path(kDataParent, kDataName), "saves"), 1, "Saves");
        }
    }

    // Opens a handle for the installation directory and, for a removal with data, one for the
    // data's parent. run counts on exactly these being open after an uninterrupted change, and
    // asks for new places before recovery.
    Places places(ModelFileSystem& fs) const {
        Places places{fs.open_root(0, kDirectory), {}, "C:\\" + kDirectory};
        if (s_.delete_data) places.data.push_back({fs.open_root(0, kDataParent), kDataName});
        return places;
    }

    Payload payload() const {
        // To be called just for a scenario with an incoming version, as the optional is
        // dereferenced unchecked. Paths are compared exactly, case included, so the plan must ask
        // with the spelling of the incoming list.
        return [this](std::string_view path) -> Result<std::string> {
            for (const FileSpec& file : *s_.incoming) {
                if (file.path == path) return file.content;
            }
            return fail("no such file in the payload");
        };
    }

    // Everything the run must leave as it found it: entries that are neither owned files, nor
    // folders of the installation directory, nor the data the removal deletes.
    bool is_foreign(const std::string& path, const std::string& description) const {
        // Ownership is decided first and by key, so a damaged owned file does not count as foreign
        // even though it is listed in others.
        const std::string key = key_of_path(path);
        if (old_.contains(key) || new_.contains(key)) return false;
        // A link inside the data folder stays foreign: it must still be there, unchanged, after
        // the removal, while the files around it go.
        if (s_.delete_data && key.starts_with(key_of_path(join_path(kDataParent, kDataName)) + "\\") &&
            !description.starts_with("link")) {
            return false;
        }
        if (s_.delete_data && key == key_of_path(join_path(kDataParent, kDataName))) return false;
        // Folders are left out of the (b) check, since the transaction may create and remove them.
        // Folders left behind empty are judged under (e).
        if (description == "folder") return false;
        return true;
    }

    // (f): every owned file is whole, the old or the new one.
    std::string check_whole(const std::map<std::string, std::string>& dump) const {
        // Looks at the disk as the crash left it, before recovery. Each file may be old or new
        // independently of its neighbours here; that the files agree on one version is asked
        // later, by check_after.
        auto disk = by_key(dump);
        std::set<std::string> keys;
        for (const auto& [key, file] : old_) keys.insert(key);
        for (const auto& [key, file] : new_) keys.insert(key);
        for (const std::string& key : keys) {
            if (tainted(key)) continue;
            auto found = disk.find(key);
            // Compares contents without the read-only flag, which may still be in transition at a
            // crash.
            std::string actual = found == disk.end() ? "<absent>" : content_of(found->second.description);
            // A folder of that name holds the other version's files (a file that becomes a folder).
            if (actual == "<folder>") actual = "<absent>";
            // Absence is a permitted state just where one of the versions lacks the file.
            // res\new.txt, new in kV2, may be absent or hold "new resource"; half of those bytes
            // fails, and so does the absence of a file both versions have.
            std::string was = old_.contains(key) ? old_.at(key).content : "<absent>";
            std::string will = new_.contains(key) ? new_.at(key).content : "<absent>";
            if (actual != was && actual != will) return "(f) " + key + " is neither old nor new: " + actual;
        }
        return {};
    }

    bool tainted(const std::string& key) const {
        for (const std::string& root : tainted_) {
            // The backslash keeps the match to whole path components: a tainted "res" covers
            // "res\a.txt" but not "resource.txt".
            if (key == root || key.starts_with(root + "\\")) return true;
        }
        return false;
    }

    // (a) to (e) once the next run has recovered.
    std::string check_after(const std::map<std::string, std::string>& dump0,
                            const std::map<std::string, std::string>& dump1, bool want_new) const {
        auto disk = by_key(dump0);
        // The version that won must be there in full, and what belongs to the other alone must be
        // gone. want_new comes from the outcomes the runs reported, so a wrong report fails here
        // too.
        const auto& want = want_new ? new_ : old_;
        const auto& other = want_new ? old_ : new_;
        for (const auto& [key, file] : want) {
            if (tainted(key)) continue;
            auto found = disk.find(key);
            if (found == disk.end())
                return std::string("(a) ") + key + " is missing from the " + (want_new ? "new" : "old") + " version";
            // Builds the description the dump should show, for example "file ro licence 2" for the
            // licence of kV2.
            std::string expected = std::string("file ") + (file.read_only ? "ro " : "rw ") + file.content;
            std::string actual = found->second.description;
            // The adversary changed the flag of this file, so the flag says nothing about the
            // transaction; the content still has to match.
            if (read_only_tainted_.contains(key)) {
                expected = content_of(expected);
                actual = content_of(actual);
            }
            if (actual != expected) return "(a) " + key + " is " + actual + ", not " + expected;
            // The lookup ignored case, so the spelling is compared separately. An update that
            // leaves Readme.txt where kV2 has README.txt fails here.
            if (found->second.spelling != in_dir(file.path))
                return "(a) " + found->second.spelling + " is not spelled " + file.path;
        }
        for (const auto& [key, file] : other) {
            // Files that both versions have were compared above. What remains belongs to the other
            // version alone, such as data\old.bin after an update to kV2.
            if (tainted(key) || want.contains(key)) continue;
            // A folder there is the other version's folder of the same name.
            if (disk.contains(key) && disk.at(key).description != "folder") {
                return "(a) " + key + " is still there: " + disk.at(key).description;
            }
        }
        // Looked up by exact path, so a foreign entry whose spelling changed counts as gone. The
        // map also holds what the adversary put there during the run.
        for (const auto& [path, description] : foreign0_) {
            auto found = dump0.find(path);
            if (found == dump0.end()) return "(b) " + path + " is gone";
            if (found->second != description) return "(b) " + path + " changed: " + found->second;
        }
        // No scenario gives the transaction anything to change on volume 1, which is reached
        // through links, so the whole dump must be equal.
        if (dump1 != foreign1_) return "(b) the other volume changed";
        // (e): nothing of the transaction, and no folder that holds nothing unless it was there so.
        for (const auto& [path, description] : dump0) {
            const std::string key = key_of_path(path);
            // Temporary names of the transaction share this prefix. The file list is exempt
            // because it is part of an installed version.
            if (key.starts_with(key_of_path(in_dir(".harrow-"))) &&
                key != key_of_path(in_dir(std::string(kFileListName)))) {
                return "(e) " + path + " is left";
            }
            if (description != "folder" || !key.starts_with(key_of_path(kDirectory) + "\\")) continue;
            bool holds = false;
            for (auto it = dump0.upper_bound(path); it != dump0.end() && it->first.starts_with(path + "\\"); ++it) {
                // Folders do not count as content, so a folder that holds nothing but empty
                // folders is itself regarded as empty.
                holds = holds || it->second != "folder";
            }
            // Folders that were empty before the run may stay, and so may those at or below a
            // place the adversary altered, where the transaction may be unable to clean up.
            if (!holds && !empty_folders_.contains(key) && !tainted(key))
                return "(e) the empty folder " + path + " is left";
        }
        // Asked after a committed removal. It concerns files alone: a link in the data folder is
        // foreign and is covered by (b).
        if (s_.delete_data && want_new) {
            for (const auto& [path, description] : dump0) {
                if (key_of_path(path).starts_with(key_of_path(join_path(kDataParent, kDataName)) + "\\") &&
                    description.starts_with("file")) {
                    return "(d) the data file " + path + " is still there after the removal";
                }
            }
        }
        return {};
    }

    // Makes the adversary's move and updates the expectations along with the disk, since otherwise
    // a correct transaction would be blamed for it. A move whose target is missing at this moment
    // does nothing.
    void apply(ModelFileSystem& fs, Move move) {
        switch (move) {
            case Move::None: return;
            case Move::UserFile: {
                // A user cannot create a file where an entry already stands. When the target is a
                // parked file, the move therefore takes effect only after the transaction has
                // moved that file away.
                if (user_target_.empty() || fs.exists(0, in_dir(user_target_))) return;
                std::string path = in_dir(user_target_);
                fs.put_file(0, path, "the user's own file");
                // From here on the file is foreign and must survive with this content. The taint
                // lifts the demand that either version's file be found at the same path.
                foreign0_[path] = "file rw the user's own file";
                tainted_.insert(key_of_path(path));
                return;
            }
            case Move::SwapForLink: {
                if (link_target_.empty()) return;
                std::string path = in_dir(link_target_);
                // Swaps just a real folder: it may not exist yet, may be gone already, or may be a
                // file in the version now on disk.
                if (!fs.exists(0, path) || fs.dump(0).at(path) != "folder") return;
                if (!fs.move_entry(0, path, "Moved\\" + link_target_)) return;
                // Foreign files below the folder have moved away with it, so their old paths must
                // no longer be expected.
                for (auto it = foreign0_.begin(); it != foreign0_.end();) {
                    it = it->first.starts_with(path + "\\") ? foreign0_.erase(it) : std::next(it);
                }
                // The link leads to the moved folder on the same volume. A transaction that
                // follows it would write to or delete the very files now standing outside the
                // installation.
                fs.put_link(0, path, 0, "Moved\\" + link_target_);
                auto now = fs.dump(0);
                foreign0_[path] = now.at(path);
                // Whatever was moved is foreign now, owned files included, and has to stay exactly
                // as it is at this moment.
                for (const auto& [moved, description] : now) {
                    if (moved.starts_with("Moved\\")) foreign0_[moved] = description;
                }
                tainted_.insert(key_of_path(path));
                return;
            }
            case Move::ReadOnly:
                if (file_target_.empty() || !fs.set_read_only_at(0, in_dir(file_target_), true)) return;
                // Recorded after the flag was really set, so that check_after ignores the flag for
                // this file alone.
                read_only_tainted_.insert(key_of_path(in_dir(file_target_)));
                return;
            case Move::Hold:
                // Needs no taint: the hold is let go before recovery, and the contents must come
                // out right all the same.
                if (!file_target_.empty()) fs.hold(0, in_dir(file_target_));
                return;
            case Move::FillDisk: fs.fill(0); return;
        }
    }

    // One run; "" when every invariant held.
    std::string run(const Run& run, std::vector<std::string>& trace) {
        ModelFileSystem fs;
        build(fs);
        // These belong to one run. What an earlier adversary move tainted would otherwise excuse
        // failures in this one.
        foreign0_.clear();
        tainted_.clear();
        read_only_tainted_.clear();
        empty_folders_.clear();
        auto start = fs.dump(0);
        for (const auto& [path, description] : start) {
            if (is_foreign(path, description)) foreign0_[path] = description;
        }
        for (const auto& [path, description] : start) {
            if (description != "folder") continue;
            bool holds = false;
            for (auto it = start.upper_bound(path); it != start.end() && it->first.starts_with(path + "\\"); ++it) {
                holds = holds || it->second != "folder";
            }
            // Remembered by key, so that (e) does not blame the transaction for a folder that held
            // no file before it started.
            if (!holds) empty_folders_.insert(key_of_path(path));
        }
        foreign1_ = fs.dump(1);
        Places where = places(fs);
        std::optional<IncomingList> incoming;
        if (s_.incoming) incoming = incoming_of(*s_.incoming);
        // Every run starts from the same disk, so the survey and the plan are made once; the
        // adversary acts only after them.
        if (!plan_) {
            // A null list tells the survey that this is a removal.
            auto disk = survey(fs, where.install, incoming ? &*incoming : nullptr);
            if (!disk) return "the survey failed: " + disk.error();
            plan_ = make_plan(*disk, incoming, where.directory, where.data.size());
            // plan_ is an optional around an expected: the first star reaches the result, the
            // second the plan. After a refusal there is no plan to reach, so run must not be
            // called again for that scenario; explore returns after its clean run.
            if (!*plan_) {
                if (!s_.refused) return "refused: " + plan_->error().message;
                if (*s_.refused != plan_->error().kind) return "refused for another reason: " + plan_->error().message;
                // A refusal has to come before the first change, so both volumes are compared with
                // their state at the start.
                if (fs.dump(0) != start || fs.dump(1) != foreign1_) return "a refusal changed the disk";
                return {};
            }
            if (s_.refused) return "not refused";
            choose_targets(**plan_);
        }
        const Plan& plan = **plan_;
        // The callback refers to locals of this call and is taken off after execute, which also
        // keeps the adversary out of recovery.
        fs.before_change = [&](ModelFileSystem& model, std::size_t at) {
            if (run.move != Move::None && at == run.move_at) apply(model, run.move);
        };
        if (run.crash) fs.crash_before(*run.crash, run.tear);
        Report forward = execute(fs, where, plan, payload());
        fs.before_change = nullptr;
        // Read before the model is revived, because the checks further down still need to know
        // whether the change was cut short.
        const bool crashed = fs.dead();
        // Recorded before recovery runs, so that the counts and the trace cover the forward change
        // alone.
        if (!run.crash && !run.recovery_crash && run.move == Move::None) record_clean_run(fs);
        if (crashed) {
            auto at_crash = fs.dump(0);
            stats_.states.insert(std::hash<std::string>()(format(at_crash)));
            if (auto whole = check_whole(at_crash); !whole.empty()) {
                trace = fs.trace();
                return whole;
            }
        } else if (fs.open_handles() != 1 + where.data.size()) {
            trace = fs.trace();
            // A change that ran to its end, rolled back or not, may leave open just the
            // directories that places opened. A crashed run is not asked, since it had no chance
            // to close anything.
            return "a handle was left open";
        }
        // From here on the run plays the next start: the model works again and files held by the
        // adversary are let go before recovery looks at the disk.
        fs.revive();
        fs.release_all();
        Report recovered;
        bool recovery_died = false;
        if (run.recovery_crash) {
            where = places(fs);
            // The model goes on counting from the forward run, so the offset is added: with 10
            // changes counted and recovery_crash at 2, recovery is cut before change 12.
            fs.crash_before(fs.changes() + *run.recovery_crash, false);
            recovered = recover(fs, where);
            // Recovery may need fewer changes than that and finish, in which case it did not die
            // and its own report stands.
            recovery_died = fs.dead();
            if (fs.dead()) {
                if (auto whole = check_whole(fs.dump(0)); !whole.empty()) {
                    trace = fs.trace();
                    return "recovery cut short: " + whole;
                }
            }
            fs.revive();
        }
        where = places(fs);
        if (!run.recovery_crash || recovery_died) {
            // Either the first recovery of this run or the one that completes a recovery cut
            // short; its report is the one judged below.
            recovered = recover(fs, where);
        } else if (Report again = recover(fs, where); again.outcome != Outcome::Nothing) {
            // Recovery has to be complete in one go: once it has run to its end, a further one
            // must report Nothing.
            return "a second recovery found something to do after a complete one";
        }
        trace = fs.trace();
        auto after = fs.dump(0);
        stats_.states.insert(std::hash<std::string>()(format(after)));
        // (d): what the runs reported is what the disk shows.
        bool want_new = false;
        if (!crashed) {
            // With no adversary and no crash there is no excuse for anything but a commit.
            if (run.move == Move::None && forward.outcome != Outcome::Committed) {
                return "the change failed without a fault: " + forward.message;
            }
            // Getting stuck is not accepted under an adversary either: the change has to commit or
            // roll back.
            if (forward.outcome == Outcome::Stuck) return "the change got stuck: " + forward.message;
            want_new = forward.outcome == Outcome::Committed;
            if (forward.outcome == Outcome::RolledBack && forward.message.empty())
                return "(d) a failure without a message";
        }
        if (recovered.outcome == Outcome::Stuck) return "recovery got stuck: " + recovered.message;
        if (crashed || run.recovery_crash) {
            // After a crash, the outcome of recovery decides which version must be on the disk.
            // Nothing stands for the old version, so a crash after the commit point must not be
            // answered with Nothing while the new files are in place.
            if (recovered.outcome == Outcome::Committed) want_new = true;
            if (recovered.outcome == Outcome::RolledBack) want_new = false;
            if (recovered.outcome == Outcome::Nothing) want_new = false;
        }
        // If the forward run admitted leftovers, for instance because a file was held, recovery
        // may still have work to do. Without that admission it must find none.
        if (!crashed && !run.recovery_crash && recovered.outcome != Outcome::Nothing && !forward.leftovers) {
            return "(e) recovery found something to do after a complete run";
        }
        // The obstacles a hold made are gone by now, so recovery has no reason left to leave
        // anything behind.
        if (recovered.leftovers) return "(e) recovery left some of the transaction behind";
        return check_after(after, fs.dump(1), want_new);
    }

    // What the runs with faults are laid over: the changes of the clean run, which of them are
    // writes (a tear can cut them), and where each step begins.
    void record_clean_run(const ModelFileSystem& fs) {
        clean_changes_ = fs.changes();
        // Holds one flag for each change, at the same index that crash uses, so explore can skip a
        // tear where nothing is written.
        writes_.clear();
        for (std::size_t at = 0; at < clean_changes_; ++at) writes_.push_back(fs.is_write(at));
        // Where a step begins: right after the marker moved on, and every change of the clean-up
        // after the commit.
        step_starts_.assign(clean_changes_ + 1, false);
        step_starts_[0] = true;
        std::size_t last_record = 0;
        for (std::size_t at = 0; at < fs.trace().size(); ++at) {
            if (fs.trace()[at].starts_with("rename .harrow-journal-step.") ||
                fs.trace()[at].starts_with("create file .harrow-journal-step.")) {
                // The record at index at closes a step, so the next one begins a change later: a
                // record at 5 marks 6.
                step_starts_[at + 1] = true;
                last_record = at;
            }
        }
        // Behind the last record there are no markers to go by, so every index up to the end is
        // taken as a start.
        for (std::size_t at = last_record + 1; at <= clean_changes_; ++at) step_starts_[at] = true;
    }

    // Picks one path for each kind of move, the first in the plan that suits it. Targets are
    // relative to the installation directory; one that stays empty turns its move into a no-op.
    void choose_targets(const Plan& plan) {
        user_target_.clear();
        link_target_.clear();
        file_target_.clear();
        for (const Step& step : plan.steps) {
            if (step.area != Area::Install) continue;
            // A step that places without replacing writes to a path expected to be free, which is
            // where a user's file would be in its way.
            if (user_target_.empty() && step.kind == StepKind::Place && !step.replace) user_target_ = step.path;
            if (file_target_.empty() && (step.kind == StepKind::Keep || step.kind == StepKind::Park)) {
                file_target_ = step.path;
            }
            if (link_target_.empty() && step.path.find('\\') != std::string::npos &&
                (step.kind == StepKind::Keep || step.kind == StepKind::Park || step.kind == StepKind::Place)) {
                // Takes the topmost folder of the path. For "a\b\c.txt" the parent is "a\b", and
                // cutting it at the first backslash, position 1, leaves "a".
                link_target_ = split_parent(step.path).first.substr(0, step.path.find('\\'));
            }
        }
        // A removal places nothing, so the user's file goes where an old file was parked from,
        // once that path is free.
        if (user_target_.empty()) {
            for (const Step& step : plan.steps) {
                if (user_target_.empty() && step.kind == StepKind::Park) user_target_ = step.path;
            }
        }
    }

    // The map is sorted by path, so equal disks give equal texts and thus equal hashes.
    static std::string format(const std::map<std::string, std::string>& dump) {
        std::string text;
        for (const auto& [path, description] : dump) text += path + '=' + description + '\n';
        return text;
    }

    // Filled by the clean run and read by explore; later runs leave these as they are.
    std::size_t clean_changes_ = 0;
    std::vector<bool> writes_;
    std::vector<bool> step_starts_;
    // Empty until the first run has planned; after that it holds the plan, or the refusal.
    std::optional<std::expected<Plan, Refusal>> plan_;

private:
    const Scenario& s_;
    Stats& stats_;
    // Both versions by the key of the full path on volume 0, while the FileSpec inside keeps the
    // path relative to the installation directory.
    std::map<std::string, FileSpec> old_;
    std::map<std::string, FileSpec> new_;
    // What must survive, by exact path, with the description the dump must still show: first as
    // found at the start, then as changed by the adversary's move.
    std::map<std::string, std::string> foreign0_;
    std::map<std::string, std::string> foreign1_;
    // Keys of places the adversary took over. Neither version is demanded there or below.
    std::set<std::string> tainted_;
    std::set<std::string> read_only_tainted_;
    std::set<std::string> empty_folders_;
    std::string user_target_;
    std::string link_target_;
    std::string file_target_;
};

std::string describe(const Run& run) {
    std::string text;
    if (run.crash) text += "the process ends before change " + std::to_string(*run.crash) + (run.tear ? " (torn)" : "");
    if (run.recovery_crash) text += ", recovery ends before its change " + std::to_string(*run.recovery_crash);
    if (run.move != Move::None)
        text += std::string(move_name(run.move)) + " before change " + std::to_string(run.move_at);
    return text.empty() ? "no fault" : text;
}

// One scenario through every crash point and every adversary move; the first counterexample.
std::string explore(const Scenario& scenario, Stats& stats) {
    ++stats.scenarios;
    Explorer explorer(scenario, stats);
    std::vector<std::string> trace;
    auto report = [&](const Run& run, const std::string& failure) {
        std::string text = scenario.name + ": " + describe(run) + ": " + failure + "\n  trace:\n";
        for (const std::string& line : trace) text += "    " + line + "\n";
        return text;
    };
    // Has to be the first run, since the loops below read the change count, the write flags and
    // the step starts it records.
    Run clean;
    if (auto failure = explorer.run(clean, trace); !failure.empty()) return report(clean, failure);
    const std::size_t changes = explorer.clean_changes_;
    if (scenario.refused) {
        std::printf("  %s: refused, nothing changed\n", scenario.name.c_str());
        return {};
    }
    std::printf("  %s: %zu changes\n", scenario.name.c_str(), changes);
    const std::vector<bool> writes = explorer.writes_;
    // A crash before change 0 leaves the untouched disk. An end after the last change needs no run
    // of its own, as that is the clean run.
    for (std::size_t at = 0; at < changes; ++at) {
        for (bool tear : {false, true}) {
            if (tear && !writes[at]) continue;
            Run run{at, tear, std::nullopt, Move::None, 0};
            if (auto failure = explorer.run(run, trace); !failure.empty()) return report(run, failure);
            ++stats.crash_runs;
        }
        // A second crash while recovering (at every fourth crash point), at a change of recovery
        // that moves with the first.
        if (at % 4 != 0) continue;
        // Evaluated from left to right, so the second crash runs through 0 to 6 as the first
        // advances: at 24 it is 24 / 4 % 7 = 6, at 28 it is back at 0, at 32 it is 1.
        Run run{at, false, at / 4 % 7, Move::None, 0};
        if (auto failure = explorer.run(run, trace); !failure.empty()) return report(run, failure);
        ++stats.double_crash_runs;
    }
    // The adversary acts before each step (and between the changes of the clean-up).
    const std::vector<bool> starts = explorer.step_starts_;
    for (Move move : {Move::UserFile, Move::SwapForLink, Move::ReadOnly, Move::Hold, Move::FillDisk}) {
        for (std::size_t at = 0; at <= changes; ++at) {
            if (!starts[at]) continue;
            // The index comes from the clean run. Up to the move the changes are the same; after
            // it the transaction may take another course.
            Run run{std::nullopt, false, std::nullopt, move, at};
            if (auto failure = explorer.run(run, trace); !failure.empty()) return report(run, failure);
            ++stats.adversary_runs;
        }
    }
    return {};
}

// The versions the table is built from.
const Version kV1 = {
    {"Harrow Launcher.exe", "launcher 1"},
    {"installer-ui.exe", "front end 1"},
    {"uninstall.exe", "uninstaller 1"},
    {"res\\a.txt", "resource a 1"},
    {"res\\same.txt", "unchanged"},
    {"Readme.txt", "readme"},
    {"tools", "a tool file"},
    {"data\\old.bin", "old data"},
    {"licence.txt", "licence", true},
};
// Differs from kV1 in ways that are hard to apply: tools turns from a file into a folder and data
// from a folder into a file, Readme.txt changes case alone, and a read-only licence gets new
// content. installer-ui.exe and res\same.txt stay equal.
const Version kV2 = {
    {"Harrow Launcher.exe", "launcher 2"},
    {"installer-ui.exe", "front end 1"},
    {"uninstall.exe", "uninstaller 2"},
    {"res\\a.txt", "resource a 2"},
    {"res\\same.txt", "unchanged"},
    {"res\\new.txt", "new resource"},
    {"README.txt", "readme"},
    {"tools\\x.txt", "tool in a folder"},
    {"data", "data is a file now"},
    {"licence.txt", "licence 2", true},
    {"资源\\数据 1.bin", "non-ASCII names"},
};

std::vector<Scenario> scenarios() {
    std::vector<Scenario> table;
    // The reference points into the vector and is valid until the next add, which may move the
    // elements. That is why each scenario is filled in within its own block.
    auto add = [&](std::string name) -> Scenario& {
        table.emplace_back();
        table.back().name = std::move(name);
        return table.back();
    };
    {
        Scenario& s = add("fresh install into an empty folder");
        s.has_list = false;
        s.incoming = kV2;
    }
    {
        Scenario& s = add("fresh install into a folder with the user's files");
        s.has_list = false;
        // The second file lies in a folder that the new version also uses, so the folder cannot be
        // treated as the installer's own.
        s.others = {{in_dir("notes.txt"), "mine"}, {in_dir("res\\mine.txt"), "mine too"}};
        s.incoming = kV2;
    }
    {
        Scenario& s = add("update: changes, adds, removals, case-only rename, file<->folder, read-only");
        s.installed = kV1;
        s.others = {{in_dir("res\\user.txt"), "the user's file in an owned folder"}};
        s.incoming = kV2;
    }
    {
        // The repair finds one file damaged: only that one is rewritten.
        Scenario& s = add("repair");
        s.installed = kV1;
        s.others = {{in_dir("res\\a.txt"), "damaged bytes"}};
        s.incoming = kV1;
    }
    {
        Scenario& s = add("update into another directory: the old one removed");
        s.installed = kV1;
        // With no incoming version this is a plain removal. The user's files keep res and saves
        // alive while the owned files around them go.
        s.others = {{in_dir("saves\\slot1"), "the user's save beside the programs"},
                    {in_dir("res\\user.txt"), "the user's file in an owned folder"}};
    }
    {
        Scenario& s = add("update of the programs only, on a volume without hard links");
        s.installed = {{"Harrow Launcher.exe", "launcher 1"}, {"uninstall.exe", "u1", true}};
        s.incoming = Version{{"Harrow Launcher.exe", "launcher 2"}, {"uninstall.exe", "u2"}};
        s.hard_links = false;
    }
    {
        Scenario& s = add("update of the programs only");
        s.installed = {{"Harrow Launcher.exe", "launcher 1"}, {"uninstall.exe", "u1", true}};
        s.incoming = Version{{"Harrow Launcher.exe", "launcher 2"}, {"uninstall.exe", "u2"}};
    }
    {
        Scenario& s = add("removal with configuration and caches");
        s.installed = kV1;
        s.delete_data = true;
    }
    {
        Scenario& s = add("a stale record naming another product's folder");
        s.has_list = false;
        // Without a list nothing here is known as ours, so the uninstall.exe that kV2 would write
        // over belongs to someone else and the plan must be refused.
        s.others = {{in_dir("uninstall.exe"), "another vendor's uninstaller"}, {in_dir("OtherGame.exe"), "game"}};
        s.incoming = kV2;
        s.refused = RefusalKind::ForeignInTheWay;
    }
    {
        Scenario& s = add("the uninstaller given a foreign _?= folder");
        s.has_list = false;
        s.others = {{in_dir("uninstall.exe"), "theirs"}, {in_dir("data.bin"), "theirs"}};
        s.refused = RefusalKind::NotAnInstallation;
    }
    {
        Scenario& s = add("a user's file where the update adds one");
        s.installed = kV1;
        // The list of kV1 does not name res\new.txt, so the file is the user's although the update
        // brings one of the same name.
        s.others = {{in_dir("res\\new.txt"), "the user's"}};
        s.incoming = kV2;
        s.refused = RefusalKind::ForeignInTheWay;
    }
    {
        Scenario& s = add("an owned folder replaced by a junction to another drive");
        s.installed = {{"Harrow Launcher.exe", "launcher 1"}, {"uninstall.exe", "u1"}};
        // kV2 has files below res, which here leads to volume 1. The refusal has to come before
        // anything is written through the link.
        s.links = {{in_dir("res"), "Elsewhere"}};
        s.incoming = kV2;
        s.refused = RefusalKind::LinkInTheWay;
    }
    return table;
}

TEST(FileTransactionExplorer, EveryCrashPointAndAdversaryMoveKeepsTheInvariants) {
    Stats stats;
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> failures;
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        // explore stops at the first counterexample of a scenario, but the remaining scenarios
        // still run, so one failing run of the test shows which of them are affected.
        if (auto failure = explore(scenario, stats); !failure.empty()) failures.push_back(failure);
    }
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "explored %zu scenarios: %zu crash runs, %zu runs with a second crash in recovery, %zu adversary runs "
        "(5 moves), %zu distinct disk states, %.1f s\n",
        stats.scenarios, stats.crash_runs, stats.double_crash_runs, stats.adversary_runs, stats.states.size(), seconds);
    // Reported after the statistics and outside the scoped trace; the text of a failure begins
    // with the scenario's name, so it can still be told apart.
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace harrow::install::test
