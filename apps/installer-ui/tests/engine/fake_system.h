/*
 * Plays the operating system for engine tests, keeping files and directories in plain containers
 * keyed by UTF-8 path text. A test first sets the public fields, such as failures to inject, a
 * script of status reads or an exit code, and then runs the code under test against the System
 * interface. Calls that change something or start a program are logged in calls for the test to
 * compare. A started process refers back to the fake, so using up the status script through
 * read_shared is also what ends it.
 */
#pragma once

#include <deque>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "common/utf.h"
#include "engine/run_outcome.h"
#include "engine/system.h"

namespace harrow::testing {

// An in-memory system for the cases a real one cannot produce here: a declined elevation prompt,
// a failed wait, a status file that changes exactly between two polls, Windows paths on Linux.
class FakeSystem final : public System {
public:
    std::set<std::string> directories;
    std::map<std::string, std::string> files;
    // Consumed one per status read while non-empty; nothing means "no file". The started process
    // runs until the script is used up.
    std::deque<std::optional<std::string>> statusReads;
    std::optional<std::string> finalStatus;  // what every read returns once the script is used up
    std::optional<std::string> createFailure, writeFailure, startFailure, elevatedFailure, exitQueryFailure;
    bool removeFails = false;
    std::int32_t exitCode = 0;
    // An entry here wins over files and directories in exists(), so a test can return an error for
    // a path or contradict the two containers.
    std::map<std::string, Result<Existence>> existence;
    // Removals and detached launches are logged as "remove <path>" and "launch <path>"; reads and
    // existence queries leave no entry.
    std::vector<std::string> calls;  // "start <args...>", "elevated <args...>", "mkdir <path>", "write <path>"

    static std::string key(const OsPath& path) { return path_to_utf8(path); }

    Result<void> create_directories(const OsPath& path) override {
        // Logged before the failure check, so a refused attempt still shows in calls.
        calls.push_back("mkdir " + key(path));
        if (createFailure) return fail(*createFailure);
        // Only the path itself is stored: after creating /a/b, /a is still absent.
        directories.insert(key(path));
        return {};
    }
    Result<void> write_file(const OsPath& path, std::string_view bytes, CreateMode mode) override {
        calls.push_back("write " + key(path));
        if (writeFailure) return fail(*writeFailure);
        if (mode == CreateMode::NewOnly && files.contains(key(path))) return fail("exists");
        files[key(path)] = std::string(bytes);
        return {};
    }
    bool remove_file(const OsPath& path) override {
        calls.push_back("remove " + key(path));
        // With removeFails set the erase is skipped and the file stays; a file that was not there
        // also gives false.
        return !removeFails && files.erase(key(path)) == 1;
    }
    Result<Existence> exists(const OsPath& path) override {
        if (auto found = existence.find(key(path)); found != existence.end()) return found->second;
        return files.contains(key(path)) || directories.contains(key(path)) ? Existence::Present : Existence::Absent;
    }
    Result<bool> is_directory(const OsPath& path) override { return directories.contains(key(path)); }
    Result<std::string> read_shared(const OsPath& path) override {
        // The script and finalStatus answer for whatever path is asked, ahead of files. The entry
        // is copied out before pop_front, which destroys the original.
        if (!statusReads.empty()) {
            auto next = statusReads.front();
            statusReads.pop_front();
            if (!next) return fail("missing");
            return *next;
        }
        if (finalStatus) return *finalStatus;
        if (auto found = files.find(key(path)); found != files.end()) return found->second;
        return fail("missing");
    }
    OsPath temp_dir() override { return utf8_to_path(temp); }
    std::uint32_t process_id() override { return 4242; }

    class Process final : public CoreProcess {
    public:
        explicit Process(FakeSystem& system) : system_(system) {}
        Result<std::optional<std::int32_t>> exit_code() override {
            if (system_.exitQueryFailure) return fail(*system_.exitQueryFailure);
            // Still running is a success holding an empty optional, distinct from a failed query.
            // With two scripted reads the process runs until the second read_shared, then reports
            // exitCode; with an empty script it has ended at the first query.
            if (!system_.statusReads.empty()) return std::optional<std::int32_t>{};
            return std::optional<std::int32_t>{system_.exitCode};
        }

    private:
        // The fake has to outlive each process it hands out.
        FakeSystem& system_;
    };

    Result<std::unique_ptr<CoreProcess>> start(const OsPath& program, std::span<const std::string> args) override {
        return started("start", program, args, startFailure);
    }
    Result<std::unique_ptr<CoreProcess>> start_elevated(const OsPath& program,
                                                        std::span<const std::string> args) override {
        return started("elevated", program, args, elevatedFailure);
    }
    Result<void> launch_detached(const OsPath& program) override {
        calls.push_back("launch " + key(program));
        return {};
    }

    std::string temp = "/fake-temp";

private:
    Result<std::unique_ptr<CoreProcess>> started(const char* how, const OsPath& program,
                                                 std::span<const std::string> args,
                                                 const std::optional<std::string>& failure) {
        std::string call = std::string(how) + " " + key(program);
        // Arguments are joined by single spaces without added quotes, so expected entries in calls
        // must be written the same way.
        for (const auto& arg : args) call += " " + arg;
        calls.push_back(call);
        if (failure) return fail(*failure);
        return std::make_unique<Process>(*this);
    }
};

}  // namespace harrow::testing

namespace harrow {
// Readable outcomes in failure messages.
inline void PrintTo(const RunOutcome& outcome, std::ostream* out) {
    // GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in harrow and not
    // in harrow::testing.
    if (outcome) {
        *out << "success";
        return;
    }
    *out << "failure \"" << outcome.error().message << "\" exit code ";
    if (outcome.error().exitCode) {
        *out << *outcome.error().exitCode;
    } else {
        *out << "none";
    }
}
}  // namespace harrow
