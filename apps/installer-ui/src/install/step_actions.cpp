/*
 * Carries out one step of an installation plan on the disk, or takes one back, through the
 * FileSystem interface. A forward step expects the disk the plan was made from, so an installed
 * file is matched by its identity and a mismatch fails the step. An undo instead reads from the
 * disk how far the step got, and finding nothing to take back counts as success. New files go
 * through the staging folder and are renamed into place, while old ones wait in the previous
 * folder. Undoing has to run in reverse order, because a replacing Place is taken back with the
 * file its Keep left.
 */
#include "install/step_actions.h"

#include "engine/sha256.h"
#include "install/journal.h"
#include "install/tree.h"

namespace harrow::install {
namespace {

// Install and Data give an empty root, so their paths stay relative to the installation directory.
std::string area_root(Area area) {
    if (area == Area::Staging) return std::string(kStagingName);
    if (area == Area::Previous) return std::string(kPreviousName);
    return {};
}

// Opens the folder that holds `path`, not `path` itself. Staging and previous mirror the layout of
// the installation, so one step path serves all three: a file in `bin` has its staged form in
// `bin` under .harrow-update. The error is passed on unchanged because the undo cases tell an
// absent folder or a link from a real failure.
FsResult<OpenHandle> parent_of(FileSystem& fs, const Places& places, Area area, std::string_view path) {
    return open_folder_path(fs, places.install, join_path(area_root(area), split_parent(path).first));
}

std::string leaf(std::string_view path) {
    return split_parent(path).second;
}

// The plain file `path` in the folder, only while it is the file the plan identified.
FsResult<OpenHandle> open_identified(FileSystem& fs, FileSystem::Handle folder, std::string_view name,
                                     const FileId& id) {
    auto opened = fs.open_file(folder, name);
    if (!opened) return std::unexpected(opened.error());
    OpenHandle file(fs, *opened);
    auto info = fs.info(file.get());
    if (!info) return std::unexpected(info.error());
    // The identity is read from the open handle and that same handle is returned, so the caller
    // acts on the very file that was checked instead of looking the name up a second time.
    if (info->id != id) return fs_fail(FsErrorKind::Exists, "it is no longer the file that was installed");
    return file;
}

// The old file kept for a Place (and the installed file an undo finds): the file the plan
// identified, or its copy (same size and SHA-256) where the volume has no hard links.
FsResult<OpenHandle> open_kept(FileSystem& fs, FileSystem::Handle folder, std::string_view name, const Step& place) {
    auto opened = fs.open_file(folder, name);
    if (!opened) return std::unexpected(opened.error());
    OpenHandle file(fs, *opened);
    auto info = fs.info(file.get());
    if (!info) return std::unexpected(info.error());
    // A matching identity settles it without reading the content. Another identity is what a copy
    // has, and then both size and SHA-256 must agree with what the plan recorded.
    if (info->id == place.id) return file;
    auto hash = fs.sha256(file.get());
    if (!hash) return std::unexpected(hash.error());
    if (info->size != place.kept_size || *hash != place.kept_sha256) {
        return fs_fail(FsErrorKind::Exists, "the kept copy is not the file that was installed");
    }
    return file;
}

bool absent(const FsError& error) {
    return error.kind == FsErrorKind::Absent;
}

// An undo finds the folder it would act in gone, or replaced by a link or a file: what is there is
// no longer the installation's, and the undo leaves it alone rather than act through it.
bool not_ours_any_more(const FsError& error) {
    return error.kind == FsErrorKind::Absent || error.kind == FsErrorKind::IsLink ||
           error.kind == FsErrorKind::NotAFolder;
}

// Holds the whole file in memory and flushes the copy before reporting success, since the next
// change to the installed name may replace the original. The read-only attribute is not carried
// over. A copy cut short may stay behind: undoing Keep does not recognise it by identity and
// leaves it to the deletion of the previous folder.
FsResult<void> copy_file(FileSystem& fs, FileSystem::Handle file, FileSystem::Handle to, std::string_view name) {
    auto bytes = fs.read(file);
    if (!bytes) return std::unexpected(bytes.error());
    auto created = fs.create_file(to, name);
    if (!created) return std::unexpected(created.error());
    OpenHandle copy(fs, *created);
    auto written = fs.write(copy.get(), *bytes);
    if (!written) return written;
    return fs.flush(copy.get());
}

FsResult<void> stage(FileSystem& fs, const Places& places, const Step& step, const Payload& payload,
                     std::string_view list_text) {
    std::string bytes;
    // The file list is made by the plan and is not part of the payload, so its bytes come from
    // `list_text`. The comparison goes through path_key, as path lookups in the survey do.
    if (path_key(step.path) == path_key(kFileListName)) {
        bytes = std::string(list_text);
    } else {
        auto content = payload(step.path);
        if (!content) return fs_fail(FsErrorKind::Other, content.error());
        bytes = std::move(*content);
    }
    // Checked before anything is created, so bytes that do not match the plan leave no file in the
    // staging folder.
    if (bytes.size() != step.size || sha256_hex(bytes) != step.sha256) {
        return fs_fail(FsErrorKind::Other, "the installation data is damaged");
    }
    auto folder = parent_of(fs, places, Area::Staging, step.path);
    if (!folder) return std::unexpected(folder.error());
    auto created = fs.create_file(folder->get(), leaf(step.path));
    if (!created) return std::unexpected(created.error());
    OpenHandle file(fs, *created);
    auto written = fs.write(file.get(), bytes);
    if (written) written = fs.flush(file.get());
    // The attribute comes last, once the content is written and flushed. It is set on the staged
    // file, so that Place needs nothing but a rename. The first failure in the chain skips what
    // follows and is the one returned.
    if (written && step.read_only) written = fs.set_read_only(file.get(), true);
    return written;
}

// Success means that nothing is left to do, not that the folder is gone: a missing name, a link, a
// plain file and a folder with entries in it are all left as they are. This keeps a folder into
// which the user has put something, and lets the same call be repeated.
FsResult<void> remove_if_empty(FileSystem& fs, FileSystem::Handle parent, std::string_view name) {
    auto opened = fs.open_folder(parent, name);
    if (!opened) {
        if (absent(opened.error()) || opened.error().kind == FsErrorKind::IsLink ||
            opened.error().kind == FsErrorKind::NotAFolder) {
            return {};
        }
        return std::unexpected(opened.error());
    }
    OpenHandle folder(fs, *opened);
    auto entries = fs.list(folder.get());
    if (!entries) return std::unexpected(entries.error());
    if (!entries->empty()) return {};
    return fs.remove(folder.get());
}

}  // namespace

// Stops at the first failure and takes nothing back itself; what a step did before failing is for
// undo_step to find. `payload` and `list_text` matter to Stage alone.
FsResult<void> do_step(FileSystem& fs, const Places& places, const Step& step, const Payload& payload,
                       std::string_view list_text) {
    switch (step.kind) {
        case StepKind::MakeFolder: {
            // The area's root is joined on before the path is split, so an empty step path stands
            // for the area's own folder: in Staging the parent is then the installation directory
            // and the new name .harrow-update.
            std::string path = join_path(area_root(step.area), step.path);
            auto folder = open_folder_path(fs, places.install, split_parent(path).first);
            if (!folder) return std::unexpected(folder.error());
            auto made = fs.create_folder(folder->get(), leaf(path));
            if (!made) return std::unexpected(made.error());
            // The new folder comes back as an open handle that no OpenHandle owns here, so it has
            // to be closed by hand.
            fs.close(*made);
            return {};
        }
        case StepKind::Stage: return stage(fs, places, step, payload, list_text);
        case StepKind::ClearReadOnly:
        case StepKind::SetReadOnly: {
            auto folder = parent_of(fs, places, Area::Install, step.path);
            if (!folder) return std::unexpected(folder.error());
            auto file = open_identified(fs, folder->get(), leaf(step.path), step.id);
            if (!file) return std::unexpected(file.error());
            // One expression serves both kinds: ClearReadOnly passes false whatever `read_only`
            // says, and SetReadOnly passes the step's own value.
            return fs.set_read_only(file->get(), step.kind == StepKind::SetReadOnly && step.read_only);
        }
        // The installed name stays where it is while the second one is made, so the file is not
        // missing from the installation between Keep and the Place that goes over it.
        case StepKind::Keep: {
            auto folder = parent_of(fs, places, Area::Install, step.path);
            auto kept = parent_of(fs, places, Area::Previous, step.path);
            if (!folder) return std::unexpected(folder.error());
            if (!kept) return std::unexpected(kept.error());
            auto file = open_identified(fs, folder->get(), leaf(step.path), step.id);
            if (!file) return std::unexpected(file.error());
            auto linked = fs.link(file->get(), kept->get(), leaf(step.path));
            // A volume without hard links (FAT) keeps a copy instead.
            if (!linked && linked.error().kind == FsErrorKind::Unsupported) {
                return copy_file(fs, file->get(), kept->get(), leaf(step.path));
            }
            return linked;
        }
        case StepKind::Place: {
            auto staged_folder = parent_of(fs, places, Area::Staging, step.path);
            auto folder = parent_of(fs, places, Area::Install, step.path);
            if (!staged_folder) return std::unexpected(staged_folder.error());
            if (!folder) return std::unexpected(folder.error());
            auto staged = fs.open_file(staged_folder->get(), leaf(step.path));
            if (!staged) return std::unexpected(staged.error());
            OpenHandle file(fs, *staged);
            // With `replace` the rename is told the identity of the installed file it goes over.
            // Without it no identity is passed, because the name is expected to be free.
            return fs.rename(file.get(), folder->get(), leaf(step.path),
                             step.replace ? std::optional<FileId>(step.id) : std::nullopt);
        }
        // Unlike Keep, this moves the file's installed name away, which leaves the path free. The
        // file's presence in the previous folder is later the sign by which the undo knows that
        // the step ran.
        case StepKind::Park: {
            auto folder = parent_of(fs, places, Area::Install, step.path);
            auto kept = parent_of(fs, places, Area::Previous, step.path);
            if (!folder) return std::unexpected(folder.error());
            if (!kept) return std::unexpected(kept.error());
            auto file = open_identified(fs, folder->get(), leaf(step.path), step.id);
            if (!file) return std::unexpected(file.error());
            return fs.rename(file->get(), kept->get(), leaf(step.path), std::nullopt);
        }
        case StepKind::Rename: {
            auto folder = parent_of(fs, places, Area::Install, step.path);
            if (!folder) return std::unexpected(folder.error());
            auto file = open_identified(fs, folder->get(), leaf(step.path), step.id);
            if (!file) return std::unexpected(file.error());
            return fs.rename(file->get(), folder->get(), leaf(step.to), std::nullopt);
        }
        case StepKind::RemoveFolder: {
            auto folder = parent_of(fs, places, Area::Install, step.path);
            if (!folder) return std::unexpected(folder.error());
            auto opened = fs.open_folder(folder->get(), leaf(step.path));
            if (!opened) return std::unexpected(opened.error());
            OpenHandle emptied(fs, *opened);
            auto entries = fs.list(emptied.get());
            if (!entries) return std::unexpected(entries.error());
            // An entry found here fails the step, where remove_if_empty would quietly succeed: a
            // file has to take this name, so the folder may not stay.
            if (!entries->empty()) return fs_fail(FsErrorKind::Exists, "it holds " + entries->front().name);
            return fs.remove(emptied.get());
        }
        case StepKind::DeleteData: {
            // The index comes from the plan and the folders from `places`, so the two are checked
            // against each other before the lookup.
            if (step.data >= places.data.size()) return fs_fail(FsErrorKind::Other, "no such data folder");
            const DataFolder& data = places.data[step.data];
            auto gone = delete_tree(fs, data.parent, data.name);
            if (!gone) return std::unexpected(gone.error());
            return {};  // a link inside stays, with the folders that hold it
        }
        // Cleanup may run more than once, so a parent that is gone, or is now a link or a file,
        // counts as done.
        case StepKind::RemoveEmpty: {
            auto folder = parent_of(fs, places, Area::Install, step.path);
            if (!folder)
                return absent(folder.error()) || folder.error().kind == FsErrorKind::IsLink ||
                               folder.error().kind == FsErrorKind::NotAFolder
                           ? FsResult<void>()
                           : std::unexpected(folder.error());
            return remove_if_empty(fs, folder->get(), leaf(step.path));
        }
    }
    return fs_fail(FsErrorKind::Other, "unknown step");
}

// The step may have run fully, partly or not at all, so the cases look for its traces before
// acting. Take a replaced file: if Place ran, its undo renames the kept file back and the undo of
// Keep then finds no second name; if it did not, the staged file is still there, Place is left
// alone and Keep removes its second name.
FsResult<void> undo_step(FileSystem& fs, const Places& places, const Step& step) {
    switch (step.kind) {
        case StepKind::MakeFolder: {
            if (step.area != Area::Install) return {};  // the transaction's folders go whole
            auto folder = parent_of(fs, places, Area::Install, step.path);
            if (!folder) return not_ours_any_more(folder.error()) ? FsResult<void>() : std::unexpected(folder.error());
            return remove_if_empty(fs, folder->get(), leaf(step.path));
        }
        case StepKind::Keep: {
            // The second name goes before the attribute of the installed file is set back: the two
            // names share it, and the previous folder's files are cleared as they are deleted.
            auto kept_folder = parent_of(fs, places, Area::Previous, step.path);
            if (!kept_folder)
                return not_ours_any_more(kept_folder.error()) ? FsResult<void>() : std::unexpected(kept_folder.error());
            auto kept = open_identified(fs, kept_folder->get(), leaf(step.path), step.id);
            if (!kept) return {};  // never made, or a copy: the previous folder goes whole
            auto info = fs.info(kept->get());
            if (!info) return std::unexpected(info.error());
            if (!info->read_only) {
                // Held open by another program: the name stays, and so does the previous folder,
                // with the journal, until a later run can delete it.
                auto removed = fs.remove(kept->get());
                if (!removed && removed.error().kind == FsErrorKind::InUse) return {};
                return removed;
            }
            // Made read-only since (by the user): cleared for the deletion of this name, and set
            // again on the file, which keeps its installed name.
            if (auto cleared = fs.set_read_only(kept->get(), false); !cleared) return cleared;
            auto removed = fs.remove(kept->get());
            // The attribute is set again before the outcome of the removal is returned, so a
            // failed deletion does not leave the user's file writable.
            if (auto restored = fs.set_read_only(kept->get(), true); !restored) return restored;
            return removed;
        }
        case StepKind::Stage:
        case StepKind::DeleteData:
        case StepKind::RemoveEmpty: return {};
        case StepKind::ClearReadOnly:
        case StepKind::SetReadOnly: {
            auto folder = parent_of(fs, places, Area::Install, step.path);
            if (!folder) return not_ours_any_more(folder.error()) ? FsResult<void>() : std::unexpected(folder.error());
            // The installed file, or the copy of it that a volume without hard links put back.
            Step same = step;
            // open_kept compares `kept_size` and `kept_sha256`, which are recorded for Place. An
            // attribute step describes the installed file in `size` and `sha256`, so these are
            // moved over in a copy of the step.
            same.kept_size = step.size;
            same.kept_sha256 = step.sha256;
            auto file = open_kept(fs, folder->get(), leaf(step.path), same);
            if (!file) return {};  // not the installed file (any more): nothing of ours to set
            // The reverse of the forward value: ClearReadOnly sets the attribute again, and a
            // SetReadOnly that had turned it on (`read_only` true) now passes false. This relies
            // on SetReadOnly being planned just where the attribute changes.
            return fs.set_read_only(file->get(), step.kind == StepKind::ClearReadOnly || !step.read_only);
        }
        case StepKind::Place: {
            auto staged_folder = parent_of(fs, places, Area::Staging, step.path);
            // Placing renames the staged file away, so finding it still in staging proves that the
            // rename did not happen. A staging folder that cannot be opened is no error yet; the
            // installed name is examined instead.
            if (staged_folder) {
                auto staged = fs.open_file(staged_folder->get(), leaf(step.path));
                if (staged) {
                    fs.close(*staged);
                    return {};  // never placed
                }
            }
            auto folder = parent_of(fs, places, Area::Install, step.path);
            if (!folder) return not_ours_any_more(folder.error()) ? FsResult<void>() : std::unexpected(folder.error());
            auto opened = fs.open_file(folder->get(), leaf(step.path));
            if (!opened) return not_ours_any_more(opened.error()) ? FsResult<void>() : std::unexpected(opened.error());
            OpenHandle placed(fs, *opened);
            auto info = fs.info(placed.get());
            if (!info) return std::unexpected(info.error());
            // Also true when an earlier undo was cut short after its rename, as the kept hard link
            // carries this same identity. A repeated undo therefore ends here.
            if (step.replace && info->id == step.id) return {};  // the installed file is still there
            auto hash = fs.sha256(placed.get());
            if (!hash) return std::unexpected(hash.error());
            if (step.replace && info->size == step.kept_size && *hash == step.kept_sha256) {
                return {};  // the kept copy is back already (a volume without hard links)
            }
            // Past this point the file is moved or replaced, so it must be exactly what the step
            // placed. Content changed since then is reported and not overwritten.
            if (info->size != step.size || *hash != step.sha256) {
                return fs_fail(FsErrorKind::Exists, "it is no longer the file the change put there");
            }
            // A file with no predecessor goes back to staging instead of being deleted. If the
            // undo is repeated, the check at the top finds it there and stops.
            if (!step.replace) {
                if (!staged_folder) return std::unexpected(staged_folder.error());
                return fs.rename(placed.get(), staged_folder->get(), leaf(step.path), std::nullopt);
            }
            auto kept_folder = parent_of(fs, places, Area::Previous, step.path);
            if (!kept_folder) return std::unexpected(kept_folder.error());
            auto kept = open_kept(fs, kept_folder->get(), leaf(step.path), step);
            if (!kept) return std::unexpected(kept.error());
            // A read-only file would stand in the way of the rename that goes over it.
            if (info->read_only) {
                if (auto cleared = fs.set_read_only(placed.get(), false); !cleared) return cleared;
            }
            // The kept file is found under `path` but returns under the spelling in `to` when the
            // step has one. The identity passed is that of the placed file, the one to be
            // replaced.
            return fs.rename(kept->get(), folder->get(), leaf(step.to.empty() ? step.path : step.to), info->id);
        }
        case StepKind::Park: {
            auto kept_folder = parent_of(fs, places, Area::Previous, step.path);
            if (!kept_folder)
                return absent(kept_folder.error()) ? FsResult<void>() : std::unexpected(kept_folder.error());
            auto opened = fs.open_file(kept_folder->get(), leaf(step.path));
            // Not in the previous folder means that the file was not parked or is already back.
            if (!opened) return absent(opened.error()) ? FsResult<void>() : std::unexpected(opened.error());
            OpenHandle kept(fs, *opened);
            auto folder = parent_of(fs, places, Area::Install, step.path);
            if (!folder) return not_ours_any_more(folder.error()) ? FsResult<void>() : std::unexpected(folder.error());
            return fs.rename(kept.get(), folder->get(), leaf(step.path), std::nullopt);
        }
        case StepKind::Rename: {
            auto folder = parent_of(fs, places, Area::Install, step.path);
            if (!folder) return not_ours_any_more(folder.error()) ? FsResult<void>() : std::unexpected(folder.error());
            // The two names differ only in case, so opening one may find the other, and the
            // listing is what shows the spelling on the disk. With `path` Readme.txt and `to`
            // README.txt, an entry README.txt is renamed back, while an entry Readme.txt is passed
            // over and nothing changes.
            auto entries = fs.list(folder->get());
            if (!entries) return std::unexpected(entries.error());
            for (const Entry& entry : *entries) {
                if (entry.name != leaf(step.to) || entry.name == leaf(step.path)) continue;
                auto file = open_identified(fs, folder->get(), entry.name, step.id);
                if (!file) return {};
                return fs.rename(file->get(), folder->get(), leaf(step.path), std::nullopt);
            }
            return {};
        }
        case StepKind::RemoveFolder: {
            auto folder = parent_of(fs, places, Area::Install, step.path);
            if (!folder) return std::unexpected(folder.error());
            auto made = fs.create_folder(folder->get(), leaf(step.path));
            if (!made) {
                // The name is already taken when the folder was not removed or an earlier undo
                // made it again, so this counts as done.
                if (made.error().kind == FsErrorKind::Exists) return {};
                return std::unexpected(made.error());
            }
            fs.close(*made);
            return {};
        }
    }
    return fs_fail(FsErrorKind::Other, "unknown step");
}

}  // namespace harrow::install
