/*
 * Turns facts gathered elsewhere into verdicts with their reasons in words, without touching the
 * disk or the registry. judge_installation decides whether a directory counts as an installation,
 * record_refusal whether a run may take the directory a record names, and in_the_way how a foreign
 * file is reported. The functions share no state and need no order of calls.
 */
#include "engine/installation_trust.h"

#include "engine/installed_files.h"

namespace harrow {

InstallationVerdict judge_installation(const InstallationEvidence& evidence) {
    const std::string list(kFileListName);
    if (evidence.folder_missing) return {false, "it does not exist"};
    // Asked before the list is looked at: an interrupted swap can leave the list absent or files
    // differing, and the checks below would then refuse a directory the run can still settle.
    if (evidence.update_pending) {
        return {true, "an update of it was cut short, which this run settles first"};
    }
    switch (evidence.list) {
        case InstallationEvidence::List::Absent: return {false, "it holds no " + list};
        case InstallationEvidence::List::Unreadable:
            return {false, "its " + list + " cannot be read (" + evidence.list_fault + ")"};
        case InstallationEvidence::List::Read: break;
    }
    if (!evidence.differing.empty()) {
        return {false, evidence.differing + " is not the file its " + list + " lists (size or SHA-256)"};
    }
    std::string reason = "its " + list + " is there and its files are the ones listed";
    // Missing files only lengthen the reason and leave the verdict positive: 1 gives "1 listed
    // file is missing", 3 gives "3 listed files are missing".
    if (evidence.missing > 0) {
        reason += "; " + std::to_string(evidence.missing) + " listed file" + (evidence.missing == 1 ? " is" : "s are") +
                  " missing";
    }
    return {true, std::move(reason)};
}

std::string record_refusal(RecordRoot root, RunScope scope, bool inside_profile) {
    if (root == RecordRoot::LocalMachine) return {};
    // Tested before the profile rule, so lying inside the profile does not help a run for all
    // users.
    if (scope.per_machine) {
        return "a run for all users never takes a directory from the current user's registry, which the user's "
               "own programs can write";
    }
    if (scope.elevated && !inside_profile) {
        return "an elevated run takes a directory from the current user's registry only inside the user's own "
               "profile";
    }
    return {};
}

InTheWay in_the_way(std::string_view directory, std::string_view path, bool installation_here) {
    std::string dir(directory);
    // A drive root such as "C:\" already ends in a separator and gets no second one.
    std::string full = dir + (dir.ends_with('\\') ? "" : "\\") + std::string(path);
    if (installation_here) {
        return {true, "The installation directory " + dir + " holds " + full +
                          ", which Harrow Launcher did not install, where this version installs a file of its own. "
                          "Move or delete it, then run the setup again."};
    }
    return {false, "The installation directory " + dir + " already holds " + full +
                       ", which is not part of Harrow Launcher. Choose another directory."};
}

}  // namespace harrow
