/*
 * Drives the install and uninstall runs against fake systems whose directories, failures, status
 * reads and exit code are set up by each test before the call under test. The fake also records
 * the operations asked of it as text such as "write ..." or "start ...", so the tests judge both
 * the returned outcome and the order of effects. The parts are checked first: waiting for the
 * core, choosing elevation, walking up to an existing directory and validating a request. Whole
 * runs follow, and then the workers that carry a run out on a thread of their own. Worker tests
 * must wait for the sink's finished report before they look at anything it recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/browse_start.h"
#include "engine/core_run.h"
#include "engine/install_run.h"
#include "engine/uninstall_run.h"
#include "engine/validation.h"
#include "fake_system.h"

namespace harrow {
namespace {

using testing::FakeSystem;
using namespace std::string_literals;

// A directory text in the native syntax, so that the engine's own parent walk understands it.
std::string native(std::string_view posixText) {
    // On a POSIX host the text passes through unchanged. On Windows "/games" becomes "C:\games"
    // and the empty text becomes "C:", a result the deep-path test relies on to cut the drive off
    // again.
    if (native_path_style() == PathStyle::Posix) return std::string(posixText);
    std::string text = "C:" + std::string(posixText);
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

// Keeps the progress values as int although the callback delivers bytes, so they compare directly
// with the plain number lists in the cases.
struct WaitResult {
    std::vector<int> posted;
    RunOutcome outcome;
};

// Each entry of reads is what one look at the status file yields, in order; nullopt stands for a
// look that yields no text. The fake process then ends with exitCode, so one call covers a whole
// wait from start to outcome.
WaitResult wait_with_reads(std::vector<std::optional<std::string>> reads, std::int32_t exitCode = 0) {
    FakeSystem system;
    system.statusReads.assign(reads.begin(), reads.end());
    system.exitCode = exitCode;
    FakeSystem::Process process(system);
    WaitResult result;
    // The interval of zero keeps the polling from adding real waiting time to the tests.
    result.outcome = wait_for_core(
        system, process, "status", [&](std::uint8_t value) { result.posted.push_back(value); },
        std::chrono::milliseconds(0));
    return result;
}

TEST(WaitForCore, PostsEachNewNumberOnce) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> reads;
        std::vector<int> posted;
    };
    // Repeats are judged on the number read, before the cap: "100" and "150" differ, so both are
    // posted, each as 99. The number before the first read counts as 0, so a first "0" is silent
    // while "0" after "40" is news. "300" does not fit a byte and is dropped rather than capped.
    // The UTF-16 literals are split so that \xFE does not swallow the 5 and \0 does not join the 7
    // as an octal escape; the s suffix keeps the zero bytes inside the text.
    const Case cases[] = {
        {"repeats are posted once", {"5", "5", "10"}, {5, 10}},
        {"0 equals the start", {"0"}, {}},
        {"0 after 40", {"40", "0"}, {40, 0}},
        {"capped but different", {"100", "150"}, {99, 99}},
        {"past a byte", {"300"}, {}},
        {"white space around", {" 42 \r\n"}, {42}},
        {"plus sign", {"+7"}, {7}},
        {"no numbers", {"-1", "4 2", "42%"}, {}},
        {"utf-16 with mark",
         {"\xFF\xFE"
          "5\0"
          "7\0"s},
         {57}},
        {"utf-16 without mark",
         {"5\0"
          "7\0"s},
         {}},
        {"never written", {std::nullopt, std::nullopt}, {}},
        {"half-written, then whole", {"", "4", "42"}, {4, 42}},
        {"unreadable in between", {"30", std::nullopt, "30", "31"}, {30, 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = wait_with_reads(c.reads);
        EXPECT_EQ(result.posted, c.posted);
        // The exit code is 0 in these cases, so the wait succeeds even where no usable number was
        // ever read: progress text alone does not fail a run.
        EXPECT_TRUE(result.outcome);
    }
}

TEST(WaitForCore, ReportsTheExitCodeOrTheFailedQuery) {
    // A non-zero exit code gives the fixed core message plus the code, whatever progress came
    // before it.
    auto failed = wait_with_reads({"50"}, 3);
    EXPECT_EQ(failed.outcome, RunOutcome(std::unexpected(RunFailure{std::string(core_error_message), 3})));
    // The smallest 32-bit value must come through with its sign. It is written as a subtraction
    // because 2147483648 does not fit an int before the minus is applied.
    EXPECT_EQ(wait_with_reads({}, -2147483647 - 1).outcome.error().exitCode, -2147483647 - 1);

    FakeSystem system;
    // When the exit code itself cannot be queried, the system's text becomes the message and the
    // code stays empty, so a caller can tell this from a core that ended with a failing code.
    system.exitQueryFailure = "Access is denied. (os error 5)";
    FakeSystem::Process process(system);
    auto outcome = wait_for_core(system, process, "status", nullptr, std::chrono::milliseconds(0));
    EXPECT_EQ(outcome, RunOutcome(std::unexpected(RunFailure{"Access is denied. (os error 5)", std::nullopt})));
}

// The decision rests on really creating and deleting a file, so each step of the probe is made to
// fail in turn: creation, deletion, and finally finding a directory to probe at all.
TEST(NeedsElevation, ProbesTheNearestExistingDirectory) {
    FakeSystem system;
    system.directories = {native("/"), native("/games")};
    // Probed in /games, the nearest existing ancestor, with a name unique to process and thread.
    EXPECT_FALSE(needs_elevation(system, native("/games/new/harrow")));
    // Cuts off the six characters of "write ". The probe is the first recorded call, as the
    // directory questions asked on the way up leave no entry in calls.
    std::string probe = system.calls.front().substr(6);
    EXPECT_TRUE(probe.starts_with(native("/games/.corvane-install-write-test-4242-"))) << probe;
    EXPECT_TRUE(system.files.empty());  // deleted again

    system.writeFailure = "denied";
    EXPECT_TRUE(needs_elevation(system, native("/games")));
    EXPECT_EQ(system.calls.back().substr(0, 7), "remove ");  // deleted also after a failed creation

    // Creation works again here, but a probe file that cannot be deleted still counts as a
    // directory the user cannot properly write to.
    system.writeFailure.reset();
    system.removeFails = true;
    EXPECT_TRUE(needs_elevation(system, native("/games")));

    FakeSystem nothing;  // the whole chain is missing: elevated, without any probe
    EXPECT_TRUE(needs_elevation(nothing, native("/missing/dir")));
    EXPECT_TRUE(nothing.calls.empty());
}

TEST(StartCore, RetriesElevatedOnlyWhenTheCoreRequiresElevation) {
    const std::string requiresElevation = "The requested operation requires elevation. (os error 740)";
    const std::string declined = "The operation was canceled by the user. (os error 1223)";
    struct Case {
        const char* name;
        // The first is the error of the direct start, the second that of the elevated one; nullopt
        // lets the respective start succeed.
        std::optional<std::string> startFailure, elevatedFailure;
        std::vector<std::string> starts;  // how the core was started, in order
        std::optional<std::string> failure;
    };
    // The retry hangs on the code inside the error text, matched as a whole: "(os error 7400)"
    // begins with the same digits as 740 and must not trigger it. After one elevated attempt its
    // own error is the answer, so a declined prompt is neither hidden behind the first error nor
    // asked again.
    const Case cases[] = {
        {"direct start works", std::nullopt, std::nullopt, {"start"}, std::nullopt},
        {"740 is retried elevated", requiresElevation, std::nullopt, {"start", "elevated"}, std::nullopt},
        {"retried once: the elevated failure is the answer",
         requiresElevation,
         declined,
         {"start", "elevated"},
         declined},
        {"other errors are not retried",
         "No such file or directory (os error 2)",
         std::nullopt,
         {"start"},
         "No such file or directory (os error 2)"},
        {"only the code 740 itself", "Something (os error 7400)", std::nullopt, {"start"}, "Something (os error 7400)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        // With an existing root that accepts the probe, the direct start is tried first. Without
        // this directory the cases would begin with the elevated start, and the retry would never
        // be reached.
        system.directories = {native("/")};
        system.startFailure = c.startFailure;
        system.elevatedFailure = c.elevatedFailure;
        std::vector<std::string> args{"/S"};
        auto started = start_core(system, "core.exe", args, native("/harrow"));
        std::vector<std::string> starts;
        // The elevation probe leaves its own write and remove entries in calls, so just the two
        // kinds of start are kept, each shortened to its first word.
        for (const auto& call : system.calls) {
            if (call.starts_with("start ") || call.starts_with("elevated "))
                starts.push_back(call.substr(0, call.find(' ')));
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(started.has_value(), !c.failure);
        // The expectations above do not stop the test when they fail, so both sides are checked
        // before error() and the optional are read.
        if (!started && c.failure) {
            EXPECT_EQ(started.error(), *c.failure);
        }
    }
}

// A pasted text of 50,000 components: the walk up must reach the one folder that exists, having
// asked about every parent on the way. The fake answers from the length alone, so the test's own
// cost stays linear too.
TEST(NearestExistingDirectory, WalksUpADeepPath) {
    // Implements the whole interface because it is abstract, but the walk depends on is_directory
    // alone; the other answers are fillers.
    class LengthSystem final : public System {
    public:
        // Length in the path's native units, not in UTF-8 bytes. Zero matches none of the paths
        // asked about and so means that nothing exists.
        std::size_t existingLength = 0;
        std::size_t questions = 0;
        Result<void> create_directories(const OsPath&) override { return {}; }
        Result<void> write_file(const OsPath&, std::string_view, CreateMode) override { return {}; }
        bool remove_file(const OsPath&) override { return false; }
        Result<Existence> exists(const OsPath&) override { return Existence::Absent; }
        Result<bool> is_directory(const OsPath& path) override {
            ++questions;
            // Every step up makes the path shorter, so on one walk a length belongs to a single
            // ancestor and can stand in for comparing 100,000 characters each time.
            return path.native().size() == existingLength;
        }
        Result<std::string> read_shared(const OsPath&) override { return fail("none"); }
        OsPath temp_dir() override { return {}; }
        std::uint32_t process_id() override { return 1; }
        Result<std::unique_ptr<CoreProcess>> start(const OsPath&, std::span<const std::string>) override {
            return fail("none");
        }
        Result<std::unique_ptr<CoreProcess>> start_elevated(const OsPath&, std::span<const std::string>) override {
            return fail("none");
        }
        Result<void> launch_detached(const OsPath&) override { return {}; }
    };
    std::string existing = native("/games/ä");
    std::string text = existing;
    // Yields one separator and a name in the host's syntax: "C:\a" without its leading "C:" is
    // "\a" on Windows, while on POSIX nothing is cut from "/a".
    const std::string step = native("/a").substr(native("").size());
    const int depth = 50000;
    for (int i = 0; i < depth; ++i) text += step;
    LengthSystem system;
    // Measured after conversion, since "ä" is two bytes in UTF-8 but a single unit in a Windows
    // path; the length of the text itself would never match there.
    system.existingLength = utf8_to_path(existing).native().size();
    auto found = nearest_existing_directory(system, text);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, utf8_to_path(existing));
    // The full path is asked about first and then its 50,000 parents, the last of them being the
    // existing folder: 50,001 questions. More would mean a directory asked about twice.
    EXPECT_EQ(system.questions, static_cast<std::size_t>(depth) + 1);

    system.existingLength = 0;  // nothing exists: every parent up to the root is asked about once
    system.questions = 0;
    EXPECT_FALSE(nearest_existing_directory(system, text));
    // Now the walk goes on past "/games/ä" to "/games" and the root, two questions more than
    // before.
    EXPECT_EQ(system.questions, static_cast<std::size_t>(depth) + 3);
}

// One row for either path style. The request is given as typed and is normalised in the loop, so a
// row covers trimming and slash handling together with the rules.
struct ValidationCase {
    const char* name;
    InstallRequest request;
    // False stands for an update, where the resource directory is neither judged nor touched on
    // disk.
    bool freshInstall;
    // Empty when the request is accepted; otherwise the field at fault and the code of the first
    // rule it broke.
    std::optional<ValidationRefusal> refusal;
};

// Returns the optional rather than the bare refusal, so that table rows and direct comparisons
// have the same type as the result of validate_request.
std::optional<ValidationRefusal> refusal(const char* field, const char* code) {
    return ValidationRefusal{field, code};
}

TEST(Validation, WindowsRules) {
    // Install is judged before resource, so when both are bad only install is reported.
    // Containment compares whole components without regard to case: "C:\Games2" lies outside
    // "C:\Games", while "c:/GAMES/data/" lies inside and the same directory counts as inside too.
    // It works on the text alone, so "C:\Games\..\Data" is still inside. The question mark of the
    // "\\?\" prefix is allowed, but one further along is refused.
    const ValidationCase cases[] = {
        {"valid", {"C:\\Games", "C:\\Games2"}, true, std::nullopt},
        {"blank install", {" \t", "D:\\Data"}, true, refusal("install", "absolutePath")},
        {"drive-relative install", {"D:games", "D:\\Data"}, true, refusal("install", "absolutePath")},
        {"quote in install", {"C:\\Ga\"mes", "D:\\Data"}, true, refusal("install", "absolutePath")},
        {"both bad: install reported", {"games", "data"}, true, refusal("install", "absolutePath")},
        {"update ignores resource", {"C:\\Games", "relative\"dir"}, false, std::nullopt},
        {"relative resource", {"C:\\Games", "Data"}, true, refusal("resource", "absolutePath")},
        {"quote in resource", {"C:\\Games", "D:\\Da\"ta"}, true, refusal("resource", "absolutePath")},
        {"drive root resource", {"C:\\Games", "E:\\"}, true, refusal("resource", "driveRoot")},
        {"share root resource", {"C:\\Games", "\\\\server\\share"}, true, refusal("resource", "driveRoot")},
        {"same directory", {"C:\\Games", "c:/GAMES/"}, true, refusal("resource", "insideInstall")},
        {"inside, other case and slashes", {"C:\\Games", "c:/GAMES/data/"}, true, refusal("resource", "insideInstall")},
        {"inside a drive-root install", {"C:\\", "C:\\Data"}, true, refusal("resource", "insideInstall")},
        {"textual dot-dot is inside", {"C:\\Games", "C:\\Games\\..\\Data"}, true, refusal("resource", "insideInstall")},
        {"unicode case", {"C:\\Spiele\\ÄRGER", "c:\\spiele\\ärger\\data"}, true, refusal("resource", "insideInstall")},
        {"trimmed before the rules", {"  C:\\Games ", " D:\\Data\n"}, true, std::nullopt},
        {"forward slashes", {"C:/Games/Harrow", "D:/Data"}, true, std::nullopt},
        {"share with forward slashes", {"//server/share/harrow", "D:\\Data"}, true, std::nullopt},
        {"verbatim", {"\\\\?\\C:\\Games", "\\\\?\\D:\\Data"}, true, std::nullopt},
        {"forbidden in install", {"C:\\Games\\a<b", "D:\\Data"}, true, refusal("install", "absolutePath")},
        {"wildcard in install", {"C:\\Games*", "D:\\Data"}, true, refusal("install", "absolutePath")},
        {"tab inside install", {"C:\\Ga\tmes", "D:\\Data"}, true, refusal("install", "absolutePath")},
        {"question mark after the verbatim prefix",
         {"\\\\?\\C:\\G?", "D:\\Data"},
         true,
         refusal("install", "absolutePath")},
        {"pipe in resource", {"C:\\Games", "D:\\Da|ta"}, true, refusal("resource", "absolutePath")},
        // Names Windows or NSIS would change, so that the run would succeed somewhere else.
        {"space ends an install component",
         {"C:\\Games \\Harrow", "D:\\Data"},
         true,
         refusal("install", "absolutePath")},
        {"colon inside install", {"C:\\Apps\\Har:row", "D:\\Data"}, true, refusal("install", "absolutePath")},
        {"dot ends a resource component", {"C:\\Games", "D:/Data./x"}, true, refusal("resource", "absolutePath")},
        {"colon in resource", {"C:\\Games", "D:\\Da:ta"}, true, refusal("resource", "absolutePath")},
        {"trailing separators", {"C:\\Games\\", "D:\\Data\\"}, true, std::nullopt},
        {"a final dot-dot is a step, not a name", {"C:\\Games\\..", "D:\\Data"}, true, std::nullopt},
        {"verbatim drive with a colon inside",
         {"\\\\?\\C:\\Ga:mes", "D:\\Data"},
         true,
         refusal("install", "absolutePath")},
        {"update ignores a resource Windows would change", {"C:\\Games", "D:\\Data. "}, false, std::nullopt},
        {"update ignores a forbidden resource", {"C:\\Games", "D:\\Da|ta"}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each row, because the check below takes an empty call list as proof that
        // this row did not reach the disk.
        FakeSystem system;
        EXPECT_EQ(validate_request(system, normalise_request(c.request, PathStyle::Windows), c.freshInstall,
                                   PathStyle::Windows),
                  c.refusal);
        bool reachedDisk = !system.calls.empty();
        // The disk is touched only after every textual rule has passed, and only for a fresh
        // install. A refused request must not leave a created directory behind.
        EXPECT_EQ(reachedDisk, !c.refusal && c.freshInstall);
    }
}

TEST(Validation, PosixRules) {
    // Here case counts and the names refused under Windows rules are ordinary. "//" is reduced to
    // the root and refused as a resource, a root install contains "/var/data", and "/opt/harrow2"
    // is outside "/opt/harrow" because the match must end at a component.
    const ValidationCase cases[] = {
        {"valid", {"/opt/harrow", "/var/harrow"}, true, std::nullopt},
        {"relative install", {"opt/harrow", "/var/harrow"}, true, refusal("install", "absolutePath")},
        {"root resource", {"/opt/harrow", "//"}, true, refusal("resource", "driveRoot")},
        {"inside", {"/opt/harrow/", "/opt/harrow/data"}, true, refusal("resource", "insideInstall")},
        {"case matters", {"/opt/harrow", "/opt/Harrow/data"}, true, std::nullopt},
        {"prefix is not inside", {"/opt/harrow", "/opt/harrow2"}, true, std::nullopt},
        {"root install", {"/", "/var/data"}, true, refusal("resource", "insideInstall")},
        {"characters Windows forbids", {"/opt/a<b>|?*", "/var/harrow"}, true, std::nullopt},
        {"names Windows would change", {"/opt/Har:row /x.", "/var/harrow."}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        EXPECT_EQ(
            validate_request(system, normalise_request(c.request, PathStyle::Posix), c.freshInstall, PathStyle::Posix),
            c.refusal);
    }
}

TEST(Validation, CreatesAndWriteTestsTheResourceDirectory) {
    FakeSystem system;
    // Normalising trims the blanks and turns " D:/Data " into "D:\Data", the form expected in the
    // mkdir entry below.
    NormalisedRequest request = normalise_request({"C:\\Games", " D:/Data "}, PathStyle::Windows);
    EXPECT_EQ(validate_request(system, request, true, PathStyle::Windows), std::nullopt);
    // Joined by the path type instead of being written out, because the separator it inserts
    // depends on the host running the test.
    std::string testFile = FakeSystem::key(utf8_to_path("D:\\Data") / ".corvane-write-test-4242");
    EXPECT_EQ(system.calls, (std::vector<std::string>{"mkdir D:\\Data", "write " + testFile, "remove " + testFile}));

    FakeSystem cannotCreate;
    cannotCreate.createFailure = "denied";
    EXPECT_EQ(validate_request(cannotCreate, request, true, PathStyle::Windows), refusal("resource", "notWritable"));
    // A failed write gives the same code as a failed creation of the directory. The clean-up
    // differs from that of the elevation probe, which is removed even when its creation failed.
    FakeSystem cannotWrite;
    cannotWrite.writeFailure = "disk full";
    EXPECT_EQ(validate_request(cannotWrite, request, true, PathStyle::Windows), refusal("resource", "notWritable"));
    EXPECT_EQ(cannotWrite.calls.back().substr(0, 6), "write ");  // nothing deleted after a failed write
}

// Drops the first two words of a recorded start: "start core.exe /S /X" gives "/S /X". This holds
// only for program names without a space, which the tests here keep to.
std::string args_of(const std::string& call) {
    return call.substr(call.find(' ', call.find(' ') + 1) + 1);
}

TEST(InstallRun, StartsDirectlyWhereTheUserCanWrite) {
    FakeSystem system;
    // "/games" exists and accepts the probe, so the run starts the core directly although
    // "/games/harrow" is not there yet.
    system.directories = {native("/"), native("/games")};
    system.statusReads = {"10", "60"};
    std::vector<int> posted;
    // Both flags are false, which is why both /NO_ switches are expected at the end of the command
    // line.
    auto outcome = run_install(system, "core.exe", {native("/games/harrow"), native("/data"), false, false},
                               [&](std::uint8_t value) { posted.push_back(value); });
    EXPECT_TRUE(outcome);
    EXPECT_EQ(posted, (std::vector<int>{10, 60}));
    auto start = std::find_if(system.calls.begin(), system.calls.end(),
                              [](const std::string& call) { return call.starts_with("start "); });
    // Must stop the test here, since the lines below dereference the iterator.
    ASSERT_NE(start, system.calls.end());
    // The arguments are checked from both ends because the status file's path between them carries
    // a name that varies from run to run.
    EXPECT_TRUE(args_of(*start).starts_with("/S /INSTALL_DIR=\"" + native("/games/harrow") + "\" /RESOURCE_DIR=\"" +
                                            native("/data") + "\" /STATUS_FILE=\""))
        << *start;
    EXPECT_TRUE(args_of(*start).ends_with(".status\" /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT")) << *start;
    // The status file is deleted before the start and after the end.
    EXPECT_TRUE(system.calls.front().starts_with("remove ") && system.calls.front().ends_with(".status"));
    EXPECT_TRUE(system.calls.back().starts_with("remove ") && system.calls.back().ends_with(".status"));
}

TEST(InstallRun, ElevationAndStartFailures) {
    FakeSystem declined;  // nothing exists: elevated start, and the prompt is declined
    declined.elevatedFailure = "The operation was canceled by the user. (os error 1223)";
    auto outcome =
        run_install(declined, "core.exe", {native("/nowhere/harrow"), native("/data"), true, false}, nullptr);
    EXPECT_EQ(outcome, RunOutcome(std::unexpected(RunFailure{*declined.elevatedFailure, std::nullopt})));

    // The root accepts the probe, so the start is direct, and an error other than 740 goes back
    // unchanged without an elevated attempt.
    FakeSystem vanished;
    vanished.directories = {native("/")};
    vanished.startFailure = "No such file or directory (os error 2)";
    outcome = run_install(vanished, "core.exe", {native("/harrow"), native("/data"), true, false}, nullptr);
    EXPECT_EQ(outcome, RunOutcome(std::unexpected(RunFailure{*vanished.startFailure, std::nullopt})));

    FakeSystem failing;
    failing.directories = {native("/")};
    // An exit code with the top bit set turns negative in a signed 32-bit number: 0x80000000
    // becomes -2147483648 and must reach the outcome as that value.
    failing.exitCode = static_cast<std::int32_t>(0x80000000u);
    outcome = run_install(failing, "core.exe", {native("/harrow"), native("/data"), true, false}, nullptr);
    EXPECT_EQ(outcome.error().exitCode, -2147483647 - 1);
}

TEST(InstallRun, RefusesAQuotedResourceDirectoryInAnUpdate) {
    FakeSystem system;
    system.directories = {native("/")};
    // An update skips the resource directory's validation; the quote would inject arguments.
    auto outcome =
        run_install(system, "core.exe", {native("/harrow"), "x\" /INSTALL_DIR=\"/evil", true, false}, nullptr);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message,
              "The resource directory contains a double quote and cannot be passed to the installation core");
    EXPECT_EQ(outcome.error().exitCode, std::nullopt);
    // Neither kind of start may appear. Other entries are tolerated, since the run may tidy up its
    // status file before it refuses.
    for (const auto& call : system.calls) EXPECT_FALSE(call.starts_with("start") || call.starts_with("elevated"));
}

TEST(UninstallRun, RefusesABadDirectoryBeforeStarting) {
    FakeSystem system;
    auto outcome = run_uninstall(system, "uninstall.exe", native("/games/har\nrow"), false, nullptr);
    EXPECT_EQ(outcome, RunOutcome(std::unexpected(RunFailure{
                           "The uninstaller did not receive a valid installation directory", std::nullopt})));
    // A line break makes the directory invalid. Only deletions are allowed in the record, so
    // neither an elevation probe nor a start may come before the refusal.
    for (const auto& call : system.calls) EXPECT_TRUE(call.starts_with("remove ")) << call;
}

TEST(UninstallRun, PassesTheDirectoryInItsBackslashForm) {
    // NSIS refuses "_?=C:/x" before its script runs; the launch option may be written with '/'.
    const bool windows = native_path_style() == PathStyle::Windows;
    // On Windows the slashes have to change between the two texts; on POSIX they are equal, so
    // there the test shows that the path is left alone.
    const std::string given = windows ? "C:/Games/Harrow" : "/games/harrow";
    const std::string passed = windows ? "C:\\Games\\Harrow" : "/games/harrow";
    FakeSystem system;
    system.directories = {native("/")};
    // The text that the verification reads after the core has ended. Together with exit code 0 and
    // no files left in the fake it makes the removal count as complete.
    system.finalStatus = "100";
    EXPECT_TRUE(run_uninstall(system, "uninstall.exe", given, false, nullptr));
    auto start = std::find_if(system.calls.begin(), system.calls.end(),
                              [](const std::string& call) { return call.starts_with("start "); });
    ASSERT_NE(start, system.calls.end());
    // NSIS takes everything after _?= as the directory, so it has to be the last argument and
    // stands without quotes.
    EXPECT_TRUE(start->ends_with(" _?=" + passed)) << *start;

    FakeSystem cut;  // " _?=" inside the directory would hand NSIS a second, shorter directory
    auto outcome = run_uninstall(cut, "uninstall.exe", native("/games _?=x/harrow"), false, nullptr);
    EXPECT_EQ(outcome, RunOutcome(std::unexpected(RunFailure{
                           "The installation directory contains ' _?=' and cannot be passed to the installation core",
                           std::nullopt})));
    for (const auto& call : cut.calls) EXPECT_TRUE(call.starts_with("remove ")) << call;
}

TEST(UninstallRun, JudgesTheRemovalNotTheExitMessage) {
    FakeSystem system;
    system.directories = {native("/"), native("/games")};
    // The last read is the verification's: the core's own error text with its exit code.
    system.statusReads = {"10"};
    system.finalStatus = "error: disk on fire";
    system.exitCode = 5;
    // No progress callback is given although the core reports 10, so the run must also get along
    // without one.
    auto outcome = run_uninstall(system, "uninstall.exe", native("/games/harrow"), true, nullptr);
    // Waiting alone would have given the generic core message with code 5. The verification
    // replaces it with the text after "error:", whose leading blank is kept.
    EXPECT_EQ(outcome, RunOutcome(std::unexpected(RunFailure{" disk on fire", 5})));
    auto start = std::find_if(system.calls.begin(), system.calls.end(),
                              [](const std::string& call) { return call.starts_with("start "); });
    ASSERT_NE(start, system.calls.end());
    EXPECT_TRUE(args_of(*start).starts_with("/S /UI_CHILD /STATUS_FILE=\""));
    // The true passed above adds /DELETE_APP_DATA, which must stand before _?= or it would be read
    // as part of the directory.
    EXPECT_TRUE(args_of(*start).ends_with(".status\" /DELETE_APP_DATA _?=" + native("/games/harrow"))) << *start;

    FakeSystem lost;  // a failed wait has no exit code and passes through unchanged
    lost.directories = {native("/")};
    lost.exitQueryFailure = "Invalid handle (os error 6)";
    EXPECT_EQ(run_uninstall(lost, "uninstall.exe", native("/harrow"), false, nullptr),
              RunOutcome(std::unexpected(RunFailure{"Invalid handle (os error 6)", std::nullopt})));
}

TEST(VerifyUninstall, DecidesFromExitCodeStatusAndDisk) {
    const std::string dir = native("/games/harrow");
    // Brought into the fake's key form, because the same text serves as the name of a left-over
    // file and as the path quoted in the expected message.
    const std::string app = FakeSystem::key(utf8_to_path(dir) / "Harrow Launcher.exe");
    const std::string uninstaller = FakeSystem::key(utf8_to_path(dir) / "uninstall.exe");
    struct Case {
        const char* name;
        std::int32_t exitCode;
        std::optional<std::string> status;
        std::vector<std::string> leftFiles;
        RunOutcome expected;
    };
    auto failure = [](std::string message, std::int32_t code) {
        return RunOutcome(std::unexpected(RunFailure{std::move(message), code}));
    };
    const std::string unconfirmed(unconfirmed_uninstall_message);
    // Success needs exit code 0, status 100 and both files gone, in that order of judgement: with
    // exit code 5 the left-over application is not even named. An "error:" text wins over the exit
    // code, so it fails a run that ended with 0, even with nothing after the colon. A UTF-16 mark
    // followed by a single byte cannot be decoded and counts like a missing status.
    const Case cases[] = {
        {"complete", 0, "100", {}, {}},
        {"100 with a line break", 0, "100\r\n", {}, {}},
        {"uninstaller left", 0, "100", {uninstaller}, failure("Uninstallation left '" + uninstaller + "' on disk", 0)},
        {"both left: application named",
         0,
         "100",
         {uninstaller, app},
         failure("Uninstallation left '" + app + "' on disk", 0)},
        {"99", 0, "99", {}, failure(unconfirmed, 0)},
        {"no status file", 0, std::nullopt, {}, failure(unconfirmed, 0)},
        {"unreadable status",
         0,
         "\xFF\xFE"
         "1",
         {},
         failure(unconfirmed, 0)},
        {"core error text", 5, "error: no space", {}, failure(" no space", 5)},
        {"empty error text", 0, "error:", {}, failure("", 0)},
        {"capital prefix is not recognised", 5, "ERROR: no space", {}, failure(unconfirmed, 5)},
        {"100 with a failing exit code", 5, "100", {app}, failure(unconfirmed, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        if (c.status) system.files["status"] = *c.status;
        // The content does not matter; the entry alone makes the file exist.
        for (const auto& left : c.leftFiles) system.files[left] = "";
        EXPECT_EQ(verify_uninstall(system, c.exitCode, "status", dir), c.expected);
    }

    // A failed existence query is not taken as absence. Status and exit code are good here, yet
    // the run cannot be confirmed and the message carries the system's reason.
    FakeSystem denied;
    denied.files["status"] = "100";
    denied.existence.emplace(app, fail("Access is denied. (os error 5)"));
    EXPECT_EQ(verify_uninstall(denied, 0, "status", dir),
              failure("Could not verify '" + app + "': Access is denied. (os error 5)", 0));
}

// Records what a worker reports, from whichever thread it reports.
class RecordingSink final : public RunSink {
public:
    void progress(std::uint8_t value) override {
        std::lock_guard lock(mutex_);
        values.push_back(value);
        threads.push_back(std::this_thread::get_id());
    }
    void finished(RunOutcome result) override {
        std::lock_guard lock(mutex_);
        outcomes.push_back(std::move(result));
        threads.push_back(std::this_thread::get_id());
        // Wakes the test thread waiting in wait_finished. The outcome is stored first, under the
        // same lock, so the waiter finds it when it checks.
        done_.notify_all();
    }
    bool wait_finished() {
        std::unique_lock lock(mutex_);
        // The condition is checked before sleeping, so a worker that finished earlier is not
        // missed, and a wake-up without an outcome does not end the wait. After 30 seconds it
        // returns false, so a stuck worker fails the test instead of hanging it.
        return done_.wait_for(lock, std::chrono::seconds(30), [&] { return !outcomes.empty(); });
    }

    // The tests read these lists without taking the lock, so they must first have seen
    // wait_finished return true.
    std::vector<int> values;
    std::vector<RunOutcome> outcomes;
    std::vector<std::thread::id> threads;

private:
    std::mutex mutex_;
    std::condition_variable done_;
};

TEST(Workers, ReportOnTheirOwnThreadAndFinishOnce) {
    auto system = std::make_shared<FakeSystem>();
    system->directories = {native("/")};
    system->statusReads = {"20", "80"};
    auto sink = std::make_shared<RecordingSink>();
    // The page's request as it arrived: the worker puts it in the engine's form before the start.
    start_install_worker(system, "core.exe",
                         InstallRequest{" " + native("/harrow") + "\n", native("/data"), true, false}, sink);
    ASSERT_TRUE(sink->wait_finished());
    // The worker may still be unwinding; give it the moment to drop its references.
    while (system.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sink->values, (std::vector<int>{20, 80}));
    // Exactly one report is required, and the test stops otherwise because the next line reads the
    // first element.
    ASSERT_EQ(sink->outcomes.size(), 1u);
    EXPECT_TRUE(sink->outcomes[0]);
    for (auto id : sink->threads) EXPECT_NE(id, std::this_thread::get_id());
    auto start = std::find_if(system->calls.begin(), system->calls.end(),
                              [](const std::string& call) { return call.starts_with("start "); });
    ASSERT_NE(start, system->calls.end());
    // The blank and the line break around the directory are gone by the time the core is started,
    // which shows that the worker normalised the request itself.
    EXPECT_NE(start->find(" /INSTALL_DIR=\"" + native("/harrow") + "\" "), std::string::npos) << *start;

    auto uninstallSink = std::make_shared<RecordingSink>();
    // An empty directory is refused inside the worker, so even this failure arrives through the
    // sink and not as a result of the start call.
    start_uninstall_worker(std::make_shared<FakeSystem>(), "uninstall.exe", "", false, uninstallSink);
    ASSERT_TRUE(uninstallSink->wait_finished());
    EXPECT_EQ(uninstallSink->outcomes.at(0).error().message,
              "The uninstaller did not receive a valid installation directory");
}

// A run that ends by an exception (here thrown by the sink the progress goes to) still reports
// once and leaves no status file behind: it is deleted on the way out as on every other.
TEST(Workers, AnExceptionEndsTheRunAndRemovesItsStatusFile) {
    class ThrowingSink final : public RunSink {
    public:
        // Thrown at the first progress value, 20, which is inside the wait for the core and thus
        // after the start.
        void progress(std::uint8_t) override { throw std::runtime_error("no room for progress"); }
        // Passes the end of the run on to a recorder, which brings the waiting and the list of
        // outcomes with it.
        void finished(RunOutcome result) override { recorder->finished(std::move(result)); }
        std::shared_ptr<RecordingSink> recorder = std::make_shared<RecordingSink>();
    };
    for (bool uninstall : {false, true}) {
        SCOPED_TRACE(uninstall ? "uninstall" : "install");
        auto system = std::make_shared<FakeSystem>();
        system->directories = {native("/")};
        system->statusReads = {"20", "80"};
        auto sink = std::make_shared<ThrowingSink>();
        auto recorder = sink->recorder;
        if (uninstall) {
            start_uninstall_worker(system, "uninstall.exe", native("/harrow"), false, sink);
        } else {
            start_install_worker(system, "core.exe", InstallRequest{native("/harrow"), native("/data"), true, false},
                                 sink);
        }
        ASSERT_TRUE(recorder->wait_finished());
        const std::string what = uninstall ? "uninstallation" : "installation";
        // The exception's text is appended to a message naming the kind of run, and the exit code
        // stays empty because the wait never got as far as one.
        EXPECT_EQ(recorder->outcomes.at(0),
                  RunOutcome(std::unexpected(RunFailure{"The " + what + " run failed: no room for progress", {}})));
        // The core "wrote" its file; the run's last act on the way out is to delete it.
        const std::string status = std::string("corvane-") + (uninstall ? "uninstaller" : "installer") + "-4242-";
        // Finds the start by its program name. The search for the deletion begins from there,
        // because the run also deletes the status file before starting, and that earlier entry
        // would prove nothing.
        auto start = std::find_if(system->calls.begin(), system->calls.end(),
                                  [](const std::string& call) { return call.find(".exe") != std::string::npos; });
        ASSERT_NE(start, system->calls.end());
        EXPECT_TRUE(std::any_of(start, system->calls.end(), [&](const std::string& call) {
            return call.starts_with("remove ") && call.find(status) != std::string::npos && call.ends_with(".status");
        }));
    }
}

}  // namespace
}  // namespace harrow
