/*
 * Decides what a change will do, without changing anything on disk. survey reads the installation
 * directory into a map of entries by path key, hashing just the files that the installed or the
 * incoming list names. make_plan then works from that map alone: it either refuses, with a
 * sentence for the user, or returns an ordered list of steps plus clean-up for after the commit.
 * The order of the steps is the heart of it, since each step assumes what the earlier ones left
 * behind and a failed change is undone in reverse.
 */
#include "install/plan.h"

#include <algorithm>
#include <set>

#include "engine/sha256.h"
#include "install/tree.h"

namespace harrow::install {
namespace {

constexpr std::string_view kFrontEndName = "installer-ui.exe";
constexpr std::string_view kUninstallerName = "uninstall.exe";

// For "a\b\c.txt" the result is "a", "a\b"; a bare file name gives nothing. Parents come before
// children, and the callers that create or check folders depend on that.
std::vector<std::string> ancestors(std::string_view path) {
    std::vector<std::string> folders;
    for (std::size_t slash = path.find('\\'); slash != std::string_view::npos; slash = path.find('\\', slash + 1)) {
        folders.emplace_back(path.substr(0, slash));
    }
    return folders;
}

// Counts separators: "a" is 0 and "a\b" is 1. It is used only to sort parents before children or
// the reverse.
std::size_t depth(std::string_view path) {
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
}

// Builds a full path for messages; no quotation marks are added.
std::string quoted(std::string_view directory, std::string_view relative) {
    return join_path(directory, relative);
}

// A step on a path, with nothing else to know.
Step step_on(StepKind kind, Area area, std::string path) {
    Step step;
    step.kind = kind;
    step.area = area;
    step.path = std::move(path);
    return step;
}

// A step on an installed file, as the survey found it.
Step installed_step(StepKind kind, const DiskEntry& entry) {
    // Size, hash and id describe the file as it was at survey time, so the journal records exactly
    // which file the step is about.
    Step step = step_on(kind, Area::Install, entry.path);
    step.size = entry.size;
    step.sha256 = entry.sha256;
    step.read_only = entry.read_only;
    step.id = entry.id;
    return step;
}

// A step that writes a file of the new version.
Step incoming_step(StepKind kind, Area area, const IncomingFile& file) {
    Step step = step_on(kind, area, file.path);
    step.size = file.size;
    step.sha256 = file.sha256;
    step.read_only = file.read_only;
    return step;
}

// The steps of one file whose content or attribute the new version changes.
Step renamed(const DiskEntry& entry, std::string to) {
    // `path` is the spelling on disk and `to` the spelling the new version lists; make_plan asks
    // for this when the two share a key but differ as text.
    Step step = installed_step(StepKind::Rename, entry);
    step.to = std::move(to);
    return step;
}

Step attribute(const DiskEntry& entry, bool read_only) {
    Step step = installed_step(StepKind::SetReadOnly, entry);
    // Here read_only is the value to set, not the one found. The step is planned only when the two
    // differ, so the old value is the opposite one.
    step.read_only = read_only;
    return step;
}

// `path` is the new file's spelling and `to` that of the file it replaces. The id names the file
// that may be replaced, and the kept fields describe the old content, so one step records both
// sides of the swap.
Step placed_over(const IncomingFile& file, const DiskEntry& kept) {
    Step step = incoming_step(StepKind::Place, Area::Install, file);
    step.to = kept.path;
    step.replace = true;
    step.id = kept.id;
    step.kept_size = kept.size;
    step.kept_sha256 = kept.sha256;
    return step;
}

Step data_step(std::size_t data) {
    Step step = step_on(StepKind::DeleteData, Area::Data, {});
    // The index of the data folder to delete, counted from 0; the path stays empty because the
    // step concerns the whole folder.
    step.data = data;
    return step;
}

}  // namespace

// `incoming` is null for a removal. A damaged file list does not fail the survey but is recorded
// in list_fault for make_plan to refuse; an error return means that a folder or file could be
// opened but not read.
Result<Survey> survey(FileSystem& fs, FileSystem::Handle root, const IncomingList* incoming) {
    Survey disk;
    std::set<std::string> wanted;                // keys of the files to identify and hash
    std::map<std::string, std::string> folders;  // key -> a spelling, of every folder to list
    auto note_path = [&](std::string_view path) {
        wanted.insert(path_key(path));
        // When two paths spell a folder differently, the first spelling is kept. That is enough,
        // because the listing below goes by the spelling on disk.
        for (std::string& folder : ancestors(path)) folders.emplace(path_key(folder), std::move(folder));
    };
    auto list_folder = [&](std::string_view relative) -> Result<void> {
        auto folder = open_folder_path(fs, root, relative);
        if (!folder) return {};  // a link or a file on the way: nothing below it is ours to read
        auto entries = fs.list(folder->get());
        if (!entries)
            return fail("The folder " + std::string(relative) + " could not be read: " + entries.error().text);
        for (const Entry& entry : *entries) {
            std::string path = join_path(relative, entry.name);
            // Identity and hash stay empty here and are filled in at the end, for wanted files
            // only.
            disk.entries[path_key(path)] = DiskEntry{path, entry.kind, entry.size, entry.read_only, {}, {}};
        }
        return {};
    };
    // The root is listed before anything else, and the loop after it relies on that: the map holds
    // only root entries at this point, so a similar name deeper down is not taken for one of the
    // setup's own.
    if (auto listed = list_folder(""); !listed) return std::unexpected(listed.error());
    for (const auto& [key, entry] : disk.entries) {
        for (std::string_view own : {kStagingName, kPreviousName, kJournalName, kProgressName}) {
            // A prefix test, because the marker's name goes on with a sum and a step and a
            // temporary journal ends in ".new".
            if (key.starts_with(path_key(own))) {
                disk.own_names_present.push_back(entry.path);
                break;
            }
        }
    }
    // The list is itself an installed file that an update replaces and a removal parks, so it
    // needs an id and a hash too.
    note_path(kFileListName);
    if (auto list = disk.entries.find(path_key(kFileListName)); list != disk.entries.end()) {
        // Called on the spot, so that a wrong kind, a failed open and a failed read all end in the
        // same list_fault message.
        auto text = [&]() -> FsResult<std::string> {
            if (list->second.kind != EntryKind::File) return fs_fail(FsErrorKind::NotAFolder, "not a file");
            auto file = fs.open_file(root, kFileListName);
            if (!file) return std::unexpected(file.error());
            OpenHandle handle(fs, *file);
            return fs.read(handle.get());
        }();
        if (!text) {
            disk.list_fault = "the list of installed files could not be read: " + text.error().text;
        } else if (auto files = parse_file_list(*text)) {
            disk.installed = std::move(*files);
        } else {
            disk.list_fault = files.error();
        }
    }
    if (disk.installed) {
        for (const InstalledFile& file : *disk.installed) note_path(file.path);
    }
    if (incoming != nullptr) {
        for (const IncomingFile& file : *incoming) note_path(file.path);
    }
    // Shallow folders first: a folder is read only when its parent showed it as a plain folder.
    std::vector<std::string> order;
    for (const auto& [key, spelling] : folders) order.push_back(spelling);
    std::stable_sort(order.begin(), order.end(),
                     [](const std::string& a, const std::string& b) { return depth(a) < depth(b); });
    for (const std::string& folder : order) {
        auto entry = disk.entries.find(path_key(folder));
        if (entry == disk.entries.end() || entry->second.kind != EntryKind::Folder) continue;
        // list_folder adds to the map while its argument is a view of a path stored in that map.
        // This works because std::map leaves existing elements in place on insertion.
        if (auto listed = list_folder(entry->second.path); !listed) return std::unexpected(listed.error());
    }
    for (auto& [key, entry] : disk.entries) {
        // Files in neither list keep an empty hash and a zero id; the plan needs only their
        // presence and kind.
        if (entry.kind != EntryKind::File || !wanted.contains(key)) continue;
        auto [parent, name] = split_parent(entry.path);
        auto folder = open_folder_path(fs, root, parent);
        if (!folder) continue;
        auto file = fs.open_file(folder->get(), name);
        if (!file) continue;  // gone or changed since it was listed: the plan treats it as missing
        OpenHandle handle(fs, *file);
        auto info = fs.info(handle.get());
        auto hash = fs.sha256(handle.get());
        if (!info || !hash) return fail("The file " + entry.path + " could not be read");
        // Size and attribute are taken again from the open handle, so they belong to the same file
        // as the id and the hash rather than to the earlier listing.
        entry.id = info->id;
        entry.size = info->size;
        entry.read_only = info->read_only;
        entry.sha256 = *hash;
    }
    return disk;
}

namespace {

class Planner {
public:
    // The survey is held by reference and must outlive the planner. The pointers that `at` returns
    // point into its map, which stays unchanged while the plan is made.
    Planner(const Survey& disk, std::string_view directory) : disk_(disk), directory_(directory) {}

    const DiskEntry* at(std::string_view path) const {
        auto found = disk_.entries.find(path_key(path));
        return found == disk_.entries.end() ? nullptr : &found->second;
    }

    // The first folder on the way to `path` that is not a plain folder, or "".
    std::string blocked_on_the_way(std::string_view path) const {
        for (const std::string& folder : ancestors(path)) {
            const DiskEntry* entry = at(folder);
            // Nothing can lie below a folder that does not exist, so a missing ancestor ends the
            // search with "not blocked".
            if (entry == nullptr) return {};
            if (entry->kind != EntryKind::Folder) return folder;
        }
        return {};
    }

    Refusal foreign(std::string_view path) const {
        return {RefusalKind::ForeignInTheWay, std::string(path),
                quoted(directory_, path) +
                    " is not part of Harrow Launcher, and the new version puts a file there. Move it out of " +
                    std::string(directory_) + ", then run the setup again."};
    }
    Refusal link(std::string_view path) const {
        return {RefusalKind::LinkInTheWay, std::string(path),
                quoted(directory_, path) +
                    " is a link to another place, where Harrow Launcher has its files. Put the folder back in " +
                    std::string(directory_) + ", then run the setup again."};
    }
    Refusal in_the_way(std::string_view path) const {
        const DiskEntry* entry = at(path);
        return entry != nullptr && entry->kind == EntryKind::Link ? link(path) : foreign(path);
    }

    const Survey& disk_;
    std::string directory_;
};

// `done` is shared between calls, so a folder needed by several files gets one step. For "a\b\x"
// and then "a\c\y" the steps are "a", "a\b", "a\c".
void add_folders(std::vector<Step>& steps, Area area, const std::set<std::string>& made, std::string_view path,
                 std::set<std::string>& done) {
    for (const std::string& folder : ancestors(path)) {
        if (made.contains(path_key(folder)) || !done.insert(path_key(folder)).second) continue;
        steps.push_back(step_on(StepKind::MakeFolder, area, folder));
    }
}

}  // namespace

// The checks come first: leftovers of an earlier change, then a damaged list, then a removal with
// nothing installed. After them a removal is planned in one short branch, and the rest handles
// install and update together; an install is simply an update with no old files.
std::expected<Plan, Refusal> make_plan(const Survey& disk, const std::optional<IncomingList>& incoming,
                                       std::string_view directory, std::size_t data_folders) {
    Planner planner(disk, directory);
    if (!disk.own_names_present.empty()) {
        return std::unexpected(Refusal{RefusalKind::Unfinished, disk.own_names_present.front(),
                                       std::string(directory) + " holds " + disk.own_names_present.front() +
                                           ", left by a change that was cut short. Run the setup again."});
    }
    if (!disk.list_fault.empty()) {
        return std::unexpected(Refusal{RefusalKind::DamagedList, std::string(kFileListName),
                                       quoted(directory, kFileListName) + " cannot be used: " + disk.list_fault});
    }
    if (!incoming && !disk.installed) {
        return std::unexpected(Refusal{RefusalKind::NotAnInstallation, "",
                                       std::string(directory) + " holds no Harrow Launcher installation"});
    }
    Plan plan;
    plan.kind = !incoming ? PlanKind::Remove : disk.installed ? PlanKind::Update : PlanKind::Install;

    // The installed files that are still what the list says they are where it says: plain files,
    // reached through plain folders. Anything else at those names is no longer ours to touch.
    FileList old;
    if (disk.installed) {
        old = *disk.installed;
        // The list does not name itself, so it is added by hand. Only the path matters in the
        // loops below, because the steps take size and hash from the survey.
        old.push_back({std::string(kFileListName), 0, std::string(64, '0')});
    }
    // Content is not compared with the list: a listed file that the user has edited is still
    // owned, and is parked or replaced like the others.
    std::map<std::string, const DiskEntry*> owned;  // by key
    for (const InstalledFile& file : old) {
        const DiskEntry* entry = planner.at(file.path);
        if (entry != nullptr && entry->kind == EntryKind::File && planner.blocked_on_the_way(file.path).empty()) {
            owned[path_key(file.path)] = entry;
        }
    }

    std::vector<Step> previous_folders;
    std::set<std::string> previous_done;
    std::vector<Step> parks;
    // The folder steps are collected apart from the parks, since every folder in the previous area
    // must exist before a file moves into it.
    auto park = [&](const DiskEntry& entry) {
        add_folders(previous_folders, Area::Previous, {}, entry.path, previous_done);
        parks.push_back(installed_step(StepKind::Park, entry));
    };

    if (!incoming) {
        // Removal: the programs that repair or remove the installation, and its list, go last.
        auto rank = [](std::string_view path) {
            if (path_key(path) == path_key(kFileListName)) return 3;
            if (path_key(path) == path_key(kUninstallerName)) return 2;
            if (path_key(path) == path_key(kFrontEndName)) return 1;
            return 0;
        };
        std::vector<const DiskEntry*> files;
        for (const InstalledFile& file : old) {
            if (auto found = owned.find(path_key(file.path)); found != owned.end()) files.push_back(found->second);
        }
        // A stable sort keeps list order within a rank. Ordinary files have rank 0, then come the
        // front end, the uninstaller and finally the list, so a removal cut short keeps its own
        // tools as long as possible.
        std::stable_sort(files.begin(), files.end(),
                         [&](const DiskEntry* a, const DiskEntry* b) { return rank(a->path) < rank(b->path); });
        for (const DiskEntry* entry : files) park(*entry);
        // A MakeFolder step with an empty path makes the area's own folder, which the folders and
        // files after it need.
        if (!parks.empty()) plan.steps.push_back(step_on(StepKind::MakeFolder, Area::Previous, {}));
        plan.steps.insert(plan.steps.end(), previous_folders.begin(), previous_folders.end());
        plan.steps.insert(plan.steps.end(), parks.begin(), parks.end());
        for (std::size_t i = 0; i < data_folders; ++i) plan.steps.push_back(data_step(i));
        // `installed` has a value here, because a removal without one was refused above. These
        // steps belong to the clean-up, as the folders can only be empty once the change is
        // complete.
        for (const std::string& folder : folders_of(*disk.installed)) {
            plan.cleanup.push_back(step_on(StepKind::RemoveEmpty, Area::Install, folder));
        }
        return plan;
    }

    // The new list is itself one of the files, placed last: until it is in, the old list names
    // the installation.
    FileList listed;
    std::set<std::string> seen;
    for (const IncomingFile& file : *incoming) {
        if (auto fault = relative_path_fault(file.path)) {
            return std::unexpected(Refusal{RefusalKind::DamagedList, file.path, "The new version names " + *fault});
        }
        // Duplicates are found by key, so two spellings of the same path are refused as well; both
        // would end up at one place on disk.
        if (!seen.insert(path_key(file.path)).second) {
            return std::unexpected(
                Refusal{RefusalKind::DamagedList, file.path, "The new version names " + file.path + " twice"});
        }
        // The transaction's own names: a file of the application there would be taken for them.
        if (path_key(file.path).starts_with(".harrow")) {
            return std::unexpected(
                Refusal{RefusalKind::DamagedList, file.path,
                        "The new version names " + file.path + ", a name the setup keeps for itself"});
        }
        listed.push_back({file.path, file.size, file.sha256});
    }
    // Built from the incoming files alone, since a list cannot contain its own hash. The executor
    // passes this text to do_step along with the payload.
    plan.list_text = format_file_list(listed);
    IncomingList wanted = *incoming;
    wanted.push_back({std::string(kFileListName), plan.list_text.size(), sha256_hex(plan.list_text), false});
    // Each partition moves one file to the end and leaves the others in order. [a, uninstaller, b,
    // list] becomes [a, b, list, uninstaller] and then [a, b, uninstaller, list].
    std::stable_partition(wanted.begin(), wanted.end(),
                          [](const IncomingFile& file) { return path_key(file.path) != path_key(kUninstallerName); });
    std::stable_partition(wanted.begin(), wanted.end(),
                          [](const IncomingFile& file) { return path_key(file.path) != path_key(kFileListName); });
    std::set<std::string> wanted_keys;
    std::set<std::string> wanted_folders;
    for (const IncomingFile& file : wanted) {
        wanted_keys.insert(path_key(file.path));
        for (const std::string& folder : ancestors(file.path)) wanted_folders.insert(path_key(folder));
    }

    // Files the new version no longer has leave for the previous folder; so do files where the
    // new version needs a folder, and files in a folder that must become a file.
    for (const InstalledFile& file : old) {
        // A file is parked when its key is missing from the new version. A file whose name becomes
        // a folder qualifies too, because wanted_keys holds files only.
        auto found = owned.find(path_key(file.path));
        if (found != owned.end() && !wanted_keys.contains(found->first)) park(*found->second);
    }
    std::set<std::string> parked_keys;
    for (const Step& step : parks) parked_keys.insert(path_key(step.path));

    std::vector<Step> staging;
    std::set<std::string> staging_done;
    std::vector<Step> removed_folders;
    std::vector<Step> made_folders;
    std::set<std::string> made_done;
    // Folders this plan creates. What the survey knows about paths at or below them no longer
    // counts, so files there are treated as new.
    std::set<std::string> made_keys;
    std::vector<Step> changes;
    std::vector<Step> attributes;
    bool keeps = false;
    for (const IncomingFile& file : wanted) {
        for (const std::string& folder : ancestors(file.path)) {
            const DiskEntry* entry = planner.at(folder);
            if (entry == nullptr || made_keys.contains(path_key(folder))) {
                if (made_done.insert(path_key(folder)).second) {
                    made_folders.push_back(step_on(StepKind::MakeFolder, Area::Install, folder));
                }
                made_keys.insert(path_key(folder));
            } else if (entry->kind == EntryKind::Link) {
                return std::unexpected(planner.link(folder));
            } else if (entry->kind == EntryKind::File) {
                // A file may give way to a folder only if it is ours and is being parked. If
                // "data" was an installed file and the new version has "data\a.txt", then "data"
                // is parked, the folder is made and a.txt is placed in it.
                if (!parked_keys.contains(path_key(folder))) return std::unexpected(planner.foreign(folder));
                if (made_done.insert(path_key(folder)).second) {
                    made_folders.push_back(step_on(StepKind::MakeFolder, Area::Install, folder));
                }
                made_keys.insert(path_key(folder));
            }
        }
        const std::string key = path_key(file.path);
        const DiskEntry* entry = made_keys.contains(key) ? nullptr : planner.at(file.path);
        auto stage = [&] {
            add_folders(staging, Area::Staging, {}, file.path, staging_done);
            staging.push_back(incoming_step(StepKind::Stage, Area::Staging, file));
        };
        bool made_below = false;
        for (const std::string& folder : ancestors(file.path))
            made_below = made_below || made_keys.contains(path_key(folder));
        if (made_below) entry = nullptr;
        if (entry == nullptr) {
            // Nothing exists at this name, so there is nothing to keep, and the Place step has no
            // file to replace.
            stage();
            changes.push_back(incoming_step(StepKind::Place, Area::Install, file));
            continue;
        }
        if (entry->kind == EntryKind::Folder) {
            // A folder that must become a file: only when everything below it is ours and leaves.
            const std::string prefix = key + "\\";
            // A subfolder is acceptable only if some parked file lies below it. A folder the
            // survey never listed still shows up as an entry, holds no parked file and leads to a
            // refusal, so its unread content is not lost.
            auto holds_parked = [&](const std::string& folder) {
                return std::any_of(parked_keys.begin(), parked_keys.end(),
                                   [&](const std::string& parked) { return parked.starts_with(folder + "\\"); });
            };
            for (const auto& [other, below] : disk.entries) {
                // If "bin" is to become a file, a parked "bin\tool.dll" passes, while a
                // "bin\notes.txt" that the user put there refuses the whole plan.
                if (!other.starts_with(prefix) || parked_keys.contains(other)) continue;
                if (below.kind == EntryKind::Folder && holds_parked(other)) continue;
                return std::unexpected(planner.foreign(below.path));
            }
            for (const auto& [other, below] : disk.entries) {
                if (other.starts_with(prefix) && below.kind == EntryKind::Folder) {
                    removed_folders.push_back(step_on(StepKind::RemoveFolder, Area::Install, below.path));
                }
            }
            removed_folders.push_back(step_on(StepKind::RemoveFolder, Area::Install, entry->path));
            stage();
            changes.push_back(incoming_step(StepKind::Place, Area::Install, file));
            continue;
        }
        auto mine = owned.find(key);
        if (entry->kind != EntryKind::File || mine == owned.end())
            return std::unexpected(planner.in_the_way(file.path));
        // Same content: the file is neither staged nor moved. At most its spelling and its
        // read-only attribute change, and both may apply to one file.
        if (entry->size == file.size && entry->sha256 == file.sha256) {
            if (entry->path != file.path) {
                changes.push_back(renamed(*entry, file.path));
            }
            if (entry->read_only != file.read_only) {
                attributes.push_back(attribute(*entry, file.read_only));
            }
            continue;
        }
        stage();
        // A Keep step needs the previous folder even when no file is parked.
        keeps = true;
        add_folders(previous_folders, Area::Previous, {}, file.path, previous_done);
        // These steps must stay in this order: the attribute is cleared because Windows will not
        // replace a read-only file, the old file is kept, and only then does the new one take its
        // name.
        if (entry->read_only) changes.push_back(installed_step(StepKind::ClearReadOnly, *entry));
        changes.push_back(installed_step(StepKind::Keep, *entry));
        changes.push_back(placed_over(file, *entry));
    }
    // Deepest first, so that a folder is empty by the time its turn comes: "a\b" goes before "a".
    // Folders to be made are sorted the other way, parents first.
    std::stable_sort(removed_folders.begin(), removed_folders.end(),
                     [](const Step& a, const Step& b) { return depth(a.path) > depth(b.path); });
    std::stable_sort(made_folders.begin(), made_folders.end(),
                     [](const Step& a, const Step& b) { return depth(a.path) < depth(b.path); });

    // All new files are staged before any installed file is touched, so a full disk or a failed
    // read tends to show up while there is little to undo. Parks then free names, folders that
    // must become files go, and new folders are made.
    if (!staging.empty()) plan.steps.push_back(step_on(StepKind::MakeFolder, Area::Staging, {}));
    plan.steps.insert(plan.steps.end(), staging.begin(), staging.end());
    if (keeps || !parks.empty()) plan.steps.push_back(step_on(StepKind::MakeFolder, Area::Previous, {}));
    plan.steps.insert(plan.steps.end(), previous_folders.begin(), previous_folders.end());
    plan.steps.insert(plan.steps.end(), parks.begin(), parks.end());
    plan.steps.insert(plan.steps.end(), removed_folders.begin(), removed_folders.end());
    plan.steps.insert(plan.steps.end(), made_folders.begin(), made_folders.end());
    // Attributes come before the renames in `changes`, because an attribute step names its file by
    // the spelling found on disk.
    plan.steps.insert(plan.steps.end(), attributes.begin(), attributes.end());
    // `changes` follows the order of `wanted`, which makes the new list the last file placed.
    plan.steps.insert(plan.steps.end(), changes.begin(), changes.end());

    std::set<std::string> removed_keys;
    for (const Step& step : removed_folders) removed_keys.insert(path_key(step.path));
    for (const std::string& folder : folders_of(old)) {
        // A folder that became a file is not among the wanted folders, but its name now belongs to
        // the new file, so the second test keeps it out of the clean-up.
        if (!wanted_folders.contains(path_key(folder)) && !removed_keys.contains(path_key(folder))) {
            plan.cleanup.push_back(step_on(StepKind::RemoveEmpty, Area::Install, folder));
        }
    }
    return plan;
}

}  // namespace harrow::install
