// The plug-in's exported calls. Each takes its arguments from the NSIS stack (the script pushes
// them last first) and leaves its results there, the one the script reads first on top. The rules
// themselves are the engine's; this file only carries texts between the script and them.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/core_command_line.h"
#include "common/path_rules.h"
#include "common/utf.h"
#include "core_logs.h"
#include "engine/directory_rules.h"
#include "engine/product_version.h"
#include "engine/text.h"
#include "nsis_plugin.h"
#include "plugin_stack.h"
#include "windows_choice_box.h"
#include "windows_directories.h"
#include "windows_handles.h"
#include "windows_launch.h"
#include "windows_security.h"
#include "windows_tree.h"

using harrow::plugin::ScriptStack;

namespace {

#define HARROW_STACK                                 \
    ScriptStack stack(string_size, stacktop, extra); \
    (void)parent;                                    \
    (void)variables

harrow::CoreCommandLine own_command_line() {
    std::string line = harrow::wide_to_utf8(GetCommandLineW());
    return harrow::parse_core_command_line(harrow::arguments_of_command_line(line));
}

// The value of "/KEY=value" or "/KEY=\"value\"", "1" for a "/KEY" flag, the "/D=" value for "D".
std::optional<std::string> argument(const harrow::CoreCommandLine& line, const std::string& key) {
    if (key == "D") return line.installDir;
    if (auto value = line.values.find(key); value != line.values.end()) return value->second;
    if (line.flags.contains(key)) return std::string("1");
    return std::nullopt;
}

// A message is shown, never used as a path: one too long for the script loses its middle, visibly.
void push_message(ScriptStack& stack, const std::string& message) {
    std::wstring wide = harrow::utf8_to_wide(message);
    const std::size_t room = static_cast<std::size_t>(stack.string_size()) - 1;
    if (wide.size() > room) {
        const std::size_t head = (room - 1) / 2;
        const std::size_t tail = room - 1 - head;
        wide = wide.substr(0, head) + L"\u2026" + wide.substr(wide.size() - tail);
    }
    stack.push(harrow::wide_to_utf8(wide));
}

std::string verdict_of(const harrow::DirectoryRefusal& refusal) {
    return std::string(refusal.field == harrow::DirectoryField::Install ? "install " : "resource ") + refusal.rule;
}

void push_checked(ScriptStack& stack,
                  const std::expected<harrow::CheckedDirectories, harrow::DirectoryRefusal>& checked) {
    if (checked) {
        stack.push(checked->resource);
        stack.push(checked->install);
        stack.push("");
        stack.push("");
    } else {
        stack.push("");
        stack.push("");
        stack.push(verdict_of(checked.error()));
        push_message(stack, checked.error().message);
    }
}

std::string pop_or_empty(ScriptStack& stack) {
    return stack.pop().value_or(std::string());
}

}  // namespace

// KEY -> state ("ok", "missing" or "long": longer than a script string, never cut), value. Reads
// the program's own command line whole: $CMDLINE stops at the script's string size.
HARROW_NSIS_EXPORT(Argument) {
    HARROW_STACK;
    std::optional<std::string> value = argument(own_command_line(), pop_or_empty(stack));
    if (!value) {
        stack.push("");
        stack.push("missing");
    } else if (!stack.fits(*value)) {
        stack.push("");
        stack.push("long");
    } else {
        stack.push(*value);
        stack.push("ok");
    }
}

// The core's check of its own /INSTALL_DIR= and /RESOURCE_DIR=, read whole from its command line.
// DEEPEST (the deepest file it writes below the installation directory) -> message, verdict
// ("<install|resource> <rule>"), installation directory, data directory: the message and the
// verdict are empty and the directories resolved when they can be used.
HARROW_NSIS_EXPORT(CheckCoreDirectories) {
    HARROW_STACK;
    std::string deepest = pop_or_empty(stack);
    harrow::CoreCommandLine line = own_command_line();
    harrow::plugin::WindowsLookup lookup;
    // A quote inside a value ends it early and leaves the rest as a stray argument: the directory
    // read would not be the one the caller meant.
    if (!line.unexpected.empty()) {
        push_checked(
            stack,
            std::unexpected(harrow::DirectoryRefusal{
                harrow::DirectoryField::Install, "commandLine",
                "The installation directory could not be read from the command line: " + line.unexpected.front() +
                    " is no argument of the form /KEY=\"value\" (a directory cannot hold a double "
                    "quote)."}));
        return;
    }
    std::string install = argument(line, "INSTALL_DIR").value_or("");
    std::string resource = argument(line, "RESOURCE_DIR").value_or("");
    push_checked(stack, harrow::check_directories(lookup, install, resource, harrow::limits_for(deepest)));
}

// A setup's check of directories a person typed: INSTALL RESOURCE FRESH DEEPEST -> message, verdict,
// installation directory, data directory, then the outermost folder the check created ("" for
// none). Both are trimmed of surrounding white space and '/' becomes '\', as the window does; a
// first installation's data directory is created and written to (rule "notWritable" when it cannot
// be), and everything the check created goes again when it refuses.
HARROW_NSIS_EXPORT(CheckSetupDirectories) {
    HARROW_STACK;
    std::string rawInstall = pop_or_empty(stack);
    std::string rawResource = pop_or_empty(stack);
    bool fresh = pop_or_empty(stack) == "1";
    std::string deepest = pop_or_empty(stack);
    std::string install = harrow::backslash_form(harrow::trim_white_space(rawInstall), harrow::PathStyle::Windows);
    std::string resource = harrow::backslash_form(harrow::trim_white_space(rawResource), harrow::PathStyle::Windows);
    harrow::plugin::WindowsLookup lookup;
    auto checked = harrow::check_directories(
        lookup, install, fresh ? std::optional<std::string_view>(resource) : std::nullopt, harrow::limits_for(deepest));
    std::string created;
    if (!checked && checked.error().field == harrow::DirectoryField::Install && install.starts_with('"')) {
        checked.error().message += " /D= is written without quotes, last on the command line: /D=C:\\Games\\Harrow";
    }
    if (checked && fresh) {
        auto made = harrow::plugin::create_directories(checked->resource);
        if (made && !made->empty()) created = made->front();
        if (!made || !harrow::plugin::can_write_in(checked->resource)) {
            if (made) harrow::plugin::remove_created(*made);
            std::string why = made ? "a file cannot be written in it" : "it cannot be created: " + made.error();
            checked = std::unexpected(
                harrow::DirectoryRefusal{harrow::DirectoryField::Resource, "notWritable",
                                         "The data directory " + resource + " cannot be used: " + why + "."});
            created.clear();
        }
    }
    stack.push(created);
    push_checked(stack, checked);
}

// A B -> "1" when they name the same folder or file (resolved, then by identity), else "0".
HARROW_NSIS_EXPORT(SameEntry) {
    HARROW_STACK;
    std::string a = pop_or_empty(stack);
    std::string b = pop_or_empty(stack);
    harrow::plugin::WindowsLookup lookup;
    stack.push(harrow::same_directory(lookup, a, b) ? "1" : "0");
}

// PATH -> the path resolved as Windows resolves it, without trailing backslashes ("C:\" keeps its
// own); "" when it cannot be resolved or would not fit. The error flag is left alone: callers test
// the text.
HARROW_NSIS_EXPORT(Resolve) {
    HARROW_STACK;
    harrow::plugin::WindowsLookup lookup;
    std::optional<std::string> resolved = harrow::resolved_directory(lookup, pop_or_empty(stack));
    if (!resolved || !stack.fits(*resolved)) {
        stack.push("");
        return;
    }
    stack.push(*resolved);
}

// PATH -> the outermost folder this call created ("" when it existed), or "" and the error flag
// with the system's reason below it when it cannot be created.
HARROW_NSIS_EXPORT(CreateDirectories) {
    HARROW_STACK;
    auto made = harrow::plugin::create_directories(pop_or_empty(stack));
    if (!made) {
        push_message(stack, made.error());
        stack.push("");
        stack.set_error();
        return;
    }
    stack.push(made->empty() ? std::string() : made->front());
}

// PATH OUTERMOST -> nothing. Removes PATH and its parents up to OUTERMOST, each only while empty:
// the folders a run created, when the run ends without installing anything.
HARROW_NSIS_EXPORT(RemoveCreated) {
    HARROW_STACK;
    std::string path = pop_or_empty(stack);
    std::string outermost = pop_or_empty(stack);
    const std::string outerForm = harrow::comparison_form(outermost, harrow::PathStyle::Windows);
    if (outermost.empty() || !harrow::comparison_form(path, harrow::PathStyle::Windows).starts_with(outerForm)) return;
    std::vector<std::string> folders;
    for (std::size_t length : harrow::ancestor_lengths(path, harrow::PathStyle::Windows)) {
        if (length < outermost.size()) break;
        folders.insert(folders.begin(), path.substr(0, length));
    }
    harrow::plugin::remove_created(folders);
}

// ---- The installation as a tree of owned files ----------------------------------------------------

namespace {

// The files the installation in DIR owns: its list; without one, the three programs of a release
// made before the list existed, when LEGACY says the registry records DIR as ours; else none.
harrow::Result<harrow::FileList> installed_files(const std::string& directory, bool legacy) {
    auto list = harrow::plugin::read_file_list(directory);
    if (!list) return harrow::fail("The list of installed files cannot be read: " + list.error());
    if (*list) return std::move(**list);
    return legacy ? harrow::plugin::legacy_file_list(directory) : harrow::FileList{};
}

harrow::Result<harrow::FileList> read_list_file(const std::string& path) {
    std::string folder = path.substr(0, path.rfind('\\'));
    auto text = harrow::plugin::read_file_list(folder);
    if (!text) return harrow::fail(text.error());
    if (!*text) return harrow::fail(path + " is missing");
    return std::move(**text);
}

// HOOK, as the script passes it: "" in a release build; in a test build "<phase>:<n>" ends the
// process after n file operations of that phase ("swap", "drop").
long end_after(const std::string& hook, std::string_view phase) {
    if (!hook.starts_with(std::string(phase) + ":")) return -1;
    return std::atol(hook.c_str() + phase.size() + 1);
}

// STATUS ENCODING FROM TO HOOK, as the script passes them: where the plug-in writes its own steps.
harrow::plugin::StatusTarget status_target(ScriptStack& stack, std::string_view phase) {
    harrow::plugin::StatusTarget status;
    status.path = pop_or_empty(stack);
    status.utf8 = pop_or_empty(stack) == "utf8";
    status.from = std::atoi(pop_or_empty(stack).c_str());
    status.to = std::atoi(pop_or_empty(stack).c_str());
    status.end_after = end_after(pop_or_empty(stack), phase);
    return status;
}

std::vector<std::string> paths_of(const harrow::FileList& files) {
    std::vector<std::string> paths;
    for (const harrow::InstalledFile& file : files) paths.push_back(file.path);
    return paths;
}

std::string join_path(const std::string& directory, const std::string& relative) {
    return directory.ends_with('\\') ? directory + relative : directory + '\\' + relative;
}

}  // namespace

// DIR INCOMING LEGACY -> message, exit code ("" and "" when the installation may go ahead).
// INCOMING is the folder that holds the new version's list. Refuses before anything changes when
// DIR holds, under a name the new version installs, a file that the installation there does not
// own (another product's uninstall.exe, a user's file), or when its list is damaged.
HARROW_NSIS_EXPORT(CheckOwnership) {
    HARROW_STACK;
    std::string directory = pop_or_empty(stack);
    std::string incomingFolder = pop_or_empty(stack);
    bool legacy = pop_or_empty(stack) == "1";
    auto installed = installed_files(directory, legacy);
    auto incoming = read_list_file(join_path(incomingFolder, std::string(harrow::kFileListName)));
    if (!installed || !incoming) {
        stack.push("4");
        push_message(stack,
                     !installed ? installed.error() : "The installation data could not be read: " + incoming.error());
        return;
    }
    std::string foreign = harrow::plugin::foreign_entry(directory, *installed, *incoming);
    if (foreign.empty()) {
        stack.push("");
        stack.push("");
        return;
    }
    stack.push("3");
    push_message(stack, "The installation directory " + directory + " already holds " + join_path(directory, foreign) +
                            ", which is not part of Harrow Launcher. Choose another directory.");
}

// DIR LEGACY SKIP WHICH -> path, state: "free" (path ""), "running" or "denied" for the first file
// that another process holds, among the installed files (WHICH "installed") or those a cut-short
// update parked (WHICH "parked"). SKIP names an installed file not to check: the uninstaller
// running in place holds itself.
HARROW_NSIS_EXPORT(CheckFilesFree) {
    HARROW_STACK;
    std::string directory = pop_or_empty(stack);
    bool legacy = pop_or_empty(stack) == "1";
    std::string skip = harrow::path_key(pop_or_empty(stack));
    bool parked = pop_or_empty(stack) == "parked";
    std::vector<std::string> files;
    if (parked) {
        directory = join_path(directory, std::string(harrow::plugin::kPreviousFolder));
        files = harrow::plugin::parked_files_of(directory);
    } else if (auto installed = installed_files(directory, legacy)) {
        for (const std::string& path : paths_of(*installed)) {
            if (harrow::path_key(path) != skip) files.push_back(path);
        }
    }
    harrow::plugin::HeldFile held = harrow::plugin::first_held_file(directory, files);
    stack.push(held.path);
    stack.push(held.path.empty() ? "free" : held.running ? "running" : "denied");
}

namespace {
std::string sha256_of_file_or_empty(const std::string& path) {
    auto hash = harrow::plugin::sha256_of_file(path);
    return hash ? *hash : std::string();
}
}  // namespace

// DIR INCOMING STATUS ENCODING FROM TO HOOK -> message. The staged new version, checked against the
// list the build made (every file there, whole, byte for byte by its SHA-256; the status moves from
// FROM to TO with the bytes checked) and recorded with it in the staging folder; an entry the build
// could not know (the uninstaller makensis writes) is measured and hashed here.
HARROW_NSIS_EXPORT(RecordStaged) {
    HARROW_STACK;
    std::string directory = pop_or_empty(stack);
    std::string incomingFolder = pop_or_empty(stack);
    harrow::plugin::StatusTarget status = status_target(stack, "verify");
    std::string staging = join_path(directory, std::string(harrow::plugin::kStagingFolder));
    auto incoming = read_list_file(join_path(incomingFolder, std::string(harrow::kFileListName)));
    if (!incoming) {
        push_message(stack, "The installation data could not be read: " + incoming.error());
        return;
    }
    const std::string unknown(64, '0');
    std::uint64_t total = 0;
    for (const harrow::InstalledFile& file : *incoming) total += file.size;
    harrow::ProgressSteps steps(total, status.from, status.to);
    for (harrow::InstalledFile& file : *incoming) {
        std::string path = join_path(staging, file.path);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(harrow::plugin::long_form(path).c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            push_message(stack, "The installation data could not be unpacked into " + directory);
            return;
        }
        std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        if (file.sha256 == unknown) {
            auto hash = harrow::plugin::sha256_of_file(path);
            if (!hash || size == 0) {
                push_message(stack, "The installation data could not be unpacked into " + directory);
                return;
            }
            file.size = size;
            file.sha256 = *hash;
        } else if (size != file.size || sha256_of_file_or_empty(path) != file.sha256) {
            // A damaged download: the setup file carries no check of its own (it would slow its start).
            push_message(stack, "The installation data is damaged: " + file.path +
                                    " is not what this setup packed. Download the setup again.");
            return;
        }
        if (auto value = steps.advance(file.size)) harrow::plugin::write_status(status, *value);
    }
    if (auto written = harrow::plugin::write_file_list(staging, *incoming); !written) {
        push_message(stack, "The installation data could not be unpacked into " + directory + ": " + written.error());
        return;
    }
    stack.push("");
}

// DIR LEGACY STATUS ENCODING FROM TO HOOK -> message. The staged version takes the installed one's
// place; "" once every new file is in place and the commit mark written. On failure everything
// was put back already.
HARROW_NSIS_EXPORT(SwapIn) {
    HARROW_STACK;
    std::string directory = pop_or_empty(stack);
    bool legacy = pop_or_empty(stack) == "1";
    harrow::plugin::StatusTarget status = status_target(stack, "swap");
    auto installed = installed_files(directory, legacy);
    auto incoming = read_list_file(join_path(join_path(directory, std::string(harrow::plugin::kStagingFolder)),
                                             std::string(harrow::kFileListName)));
    if (!installed || !incoming) {
        push_message(stack,
                     !installed ? installed.error() : "The installation data could not be read: " + incoming.error());
        return;
    }
    auto swapped = harrow::plugin::swap_in(directory, *installed, *incoming, status);
    push_message(stack, swapped ? std::string() : swapped.error());
}

// DIR -> "1" when the parked version is back in place, else "0".
HARROW_NSIS_EXPORT(RollBack) {
    HARROW_STACK;
    stack.push(harrow::plugin::roll_back(pop_or_empty(stack)) ? "1" : "0");
}

// DIR HOOK -> nothing: after the commit, the old version's parked files and the update's folders
// go.
HARROW_NSIS_EXPORT(DropPrevious) {
    HARROW_STACK;
    std::string directory = pop_or_empty(stack);
    harrow::plugin::StatusTarget hook;
    hook.end_after = end_after(pop_or_empty(stack), "drop");
    harrow::plugin::drop_previous(directory, hook);
}

// DIR -> message: what an earlier, cut-short update left is finished or undone ("" when done).
HARROW_NSIS_EXPORT(FinishEarlierUpdate) {
    HARROW_STACK;
    auto finished = harrow::plugin::finish_earlier_update(pop_or_empty(stack));
    push_message(stack, finished ? std::string() : finished.error());
}

// DIR STATUS ENCODING FROM TO HOOK KEEP1 KEEP2 -> message. Removes the installed files but the two
// kept (the programs that must stay until the very end), then the folders they leave empty.
HARROW_NSIS_EXPORT(RemoveInstalled) {
    HARROW_STACK;
    std::string directory = pop_or_empty(stack);
    harrow::plugin::StatusTarget status = status_target(stack, "remove");
    std::vector<std::string> keep = {pop_or_empty(stack), pop_or_empty(stack)};
    auto installed = installed_files(directory, true);
    if (!installed) {
        push_message(stack, installed.error());
        return;
    }
    auto removed = harrow::plugin::remove_files(directory, *installed, keep, status);
    push_message(stack, removed ? std::string() : removed.error());
}

// DIR -> the first few names left in it, comma-separated, for the log.
HARROW_NSIS_EXPORT(EntriesLeft) {
    HARROW_STACK;
    std::string names;
    for (const std::string& name : harrow::plugin::entries_left(pop_or_empty(stack), 5)) {
        names += (names.empty() ? "" : ", ") + name;
    }
    push_message(stack, names);
}

// LOG FOLDER PREFIX -> what the core runs reported: "none" when none ran, their last exit code, or
// "" when the last run ended without reporting one. Their logs are appended to LOG and deleted.
HARROW_NSIS_EXPORT(TakeCoreLogs) {
    HARROW_STACK;
    std::string log = pop_or_empty(stack);
    std::string folder = pop_or_empty(stack);
    std::string prefix = pop_or_empty(stack);
    auto taken = harrow::plugin::take_core_logs(log, folder, prefix);
    stack.push(!taken.any ? "none" : taken.last_code ? std::to_string(*taken.last_code) : "");
}

// PATH -> the lower-case hex SHA-256 of the file, or "" when it cannot be read.
HARROW_NSIS_EXPORT(Sha256) {
    HARROW_STACK;
    stack.push(sha256_of_file_or_empty(pop_or_empty(stack)));
}

// -> "system", "elevated" or "user": whose rights this run has.
HARROW_NSIS_EXPORT(RunsAs) {
    HARROW_STACK;
    switch (harrow::plugin::run_kind()) {
        case harrow::plugin::RunKind::System: stack.push("system"); break;
        case harrow::plugin::RunKind::Elevated: stack.push("elevated"); break;
        case harrow::plugin::RunKind::User: stack.push("user"); break;
    }
}

// PARENT -> message, path: a new folder only SYSTEM, the Administrators and this user can open;
// the message is "" when it was made.
HARROW_NSIS_EXPORT(PrivateFolder) {
    HARROW_STACK;
    auto folder = harrow::plugin::make_private_folder(pop_or_empty(stack));
    stack.push(folder ? *folder : std::string());
    push_message(stack, folder ? std::string() : folder.error());
}

// LOG TEXT -> nothing: the text appended to the log, never through a link or into another user's
// file (a log that cannot be written is no reason to stop).
HARROW_NSIS_EXPORT(AppendLog) {
    HARROW_STACK;
    std::string log = pop_or_empty(stack);
    std::string text = pop_or_empty(stack);
    if (!log.empty()) (void)harrow::plugin::append_to_log(log, text);
}

namespace {
// HOOK, as the script passes it: "" in a release build; in a test build "pause:<name>:<flag>"
// stops before the deletion acts on an entry named <name>, after its handle was opened and
// checked, until the file <flag> (created here) is gone: a test swaps the entry meanwhile.
harrow::plugin::BeforeDelete pause_hook(const std::string& hook) {
    if (!hook.starts_with("pause:")) return {};
    std::size_t colon = hook.find(':', 6);
    if (colon == std::string::npos) return {};
    std::string name = hook.substr(6, colon - 6);
    std::wstring flag = harrow::utf8_to_wide(hook.substr(colon + 1));
    return [name, flag](const std::string& path) {
        if (!path.ends_with("\\" + name)) return;
        HANDLE created = CreateFileW(flag.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (created != INVALID_HANDLE_VALUE) CloseHandle(created);
        for (int wait = 0; wait < 600 && GetFileAttributesW(flag.c_str()) != INVALID_FILE_ATTRIBUTES; ++wait) {
            Sleep(100);
        }
    };
}
}  // namespace

// FOLDER HOOK -> "gone", "links" (a link inside it, or the folder itself, was left as it is;
// everything else went) or "left" (something could not be removed). Every entry is opened without
// following links, checked and deleted through that handle.
HARROW_NSIS_EXPORT(RemoveTree) {
    HARROW_STACK;
    std::string folder = pop_or_empty(stack);
    auto removal = harrow::plugin::remove_tree(folder, pause_hook(pop_or_empty(stack)));
    stack.push(removal.gone ? "gone" : removal.links_left ? "links" : "left");
}

// "16,1040,@C:\x,…" -> "dir,link,1040:link,…": the deletion's decision for attribute values no Wine
// drive can produce, and for real entries ("@path": their attributes as the deletion reads them
// on their own handle, then the decision). For the tests.
HARROW_NSIS_EXPORT(EntryActions) {
    HARROW_STACK;
    std::string list = pop_or_empty(stack) + ",";
    std::string report;
    for (std::size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
        std::string item = list.substr(start, comma - start);
        std::string word;
        if (item.starts_with("@")) {
            unsigned long attributes = 0;
            harrow::plugin::HandleEntry entry = harrow::plugin::entry_at(item.substr(1), attributes);
            word = std::to_string(static_cast<long>(attributes == INVALID_FILE_ATTRIBUTES ? -1 : long(attributes))) +
                   ":" + std::string(harrow::plugin::entry_word(entry));
        } else {
            long value = std::atol(item.c_str());
            word = harrow::plugin::entry_word(harrow::plugin::classify_entry(static_cast<unsigned long>(value), true));
        }
        report += (report.empty() ? "" : ",") + word;
    }
    stack.push(report);
}

// DIR PROGRAMFILES PROGRAMFILES64 -> "inside" (the Program Files folder's own protection applies),
// "protected", or why the protection could not be set. For a per-machine installation, before
// any program is written into DIR.
HARROW_NSIS_EXPORT(ProtectMachineFolder) {
    HARROW_STACK;
    std::string directory = pop_or_empty(stack);
    std::string programFiles = pop_or_empty(stack);
    std::string programFiles64 = pop_or_empty(stack);
    harrow::plugin::WindowsLookup lookup;
    for (const std::string& folder : {programFiles, programFiles64}) {
        if (!folder.empty() && harrow::is_same_or_inside(lookup, directory, folder)) {
            stack.push("inside");
            return;
        }
    }
    auto protectedFolder = harrow::plugin::protect_machine_folder(directory);
    push_message(stack, protectedFolder ? std::string("protected") : protectedFolder.error());
}

// -> "1" when this run now holds the guards (one setup or uninstaller at a time), "0" when a run
// of ours holds one; below it a note for the log ("" or a squatted guard that was ignored).
HARROW_NSIS_EXPORT(ClaimGuards) {
    HARROW_STACK;
    harrow::plugin::GuardClaim claim = harrow::plugin::claim_guards();
    push_message(stack, claim.note);
    stack.push(claim.claimed ? "1" : "0");
}

// PROGRAM FOLDER -> message ("" when started, or when this run starts nothing), how it was
// started (for the log). An elevated run starts it through the desktop's unelevated shell, a
// SYSTEM run not at all.
HARROW_NSIS_EXPORT(LaunchApplication) {
    HARROW_STACK;
    std::string program = pop_or_empty(stack);
    std::string folder = pop_or_empty(stack);
    auto launched = harrow::plugin::launch_application(program, folder);
    stack.push(launched ? std::string(harrow::plugin::launch_way_words(*launched)) : std::string());
    push_message(stack, launched ? std::string() : launched.error());
}

// Stack: this setup's version, the installed one. Pushes how this setup stands against it:
// "older", "same", "newer", or "unreadable" when either is not a version of numbers.
HARROW_NSIS_EXPORT(CompareVersions) {
    HARROW_STACK;
    std::string mine = pop_or_empty(stack);
    std::string installed = pop_or_empty(stack);
    switch (harrow::compare_to_installed(mine, installed)) {
        case harrow::VersionStanding::Older: stack.push("older"); break;
        case harrow::VersionStanding::Same: stack.push("same"); break;
        case harrow::VersionStanding::Newer: stack.push("newer"); break;
        case harrow::VersionStanding::Unreadable: stack.push("unreadable"); break;
    }
}

// Stack: title, text, the accepting button's label, the cancelling one's. Pushes "accept" or
// "cancel" once the user has answered.
HARROW_NSIS_EXPORT(AskChoice) {
    HARROW_STACK;
    harrow::plugin::ChoiceBox box;
    box.title = harrow::utf8_to_wide(pop_or_empty(stack));
    box.text = harrow::utf8_to_wide(pop_or_empty(stack));
    box.accept = harrow::utf8_to_wide(pop_or_empty(stack));
    box.cancel = harrow::utf8_to_wide(pop_or_empty(stack));
    stack.push(harrow::plugin::ask_choice(box) ? "accept" : "cancel");
}

// Stack: an installation directory. Pushes what it takes on the disk in KiB, rounded up, as Apps &
// features shows it, or "" when the directory has no readable list of its files.
HARROW_NSIS_EXPORT(InstalledSize) {
    HARROW_STACK;
    auto bytes = harrow::plugin::installed_bytes(pop_or_empty(stack));
    stack.push(bytes ? std::to_string((*bytes + 1023) / 1024) : std::string());
}

// Pushes today's local date as Apps & features keeps an installation's date: "YYYYMMDD".
HARROW_NSIS_EXPORT(Today) {
    HARROW_STACK;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[16];
    std::snprintf(text, sizeof text, "%04u%02u%02u", static_cast<unsigned>(now.wYear),
                  static_cast<unsigned>(now.wMonth), static_cast<unsigned>(now.wDay));
    stack.push(text);
}
