/*
 * Drives dispatch_event and dispatch_close_request with a fake system and a recording shell, and
 * compares what they did with the expected entries. Both fakes write to one journal, so the order
 * of page scripts, core starts, launches and shell calls can be checked across them. An accepted
 * install or uninstall starts a worker on its own thread. Its reports wait in the shell's queue
 * until finish_run passes them to dispatch_event, and until then the state stays busy.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/path_rules.h"
#include "host/host_state.h"
#include "host_fakes.h"
#include "messages/page_scripts.h"

namespace harrow {
namespace {

using test::FakeSystem;
using test::Journal;
using test::RecordingShell;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The journal entry expected when this JSON is sent to the page. The comparison is on text, so the
// order of the members matters.
std::string page(std::string_view json) { return "script " + bridge_script(json); }

// The paths follow the platform the tests run on, because an install folder that is not absolute
// there would be refused.
const bool windows = native_path_style() == PathStyle::Windows;
const std::string install_dir = windows ? "C:\\Games\\Harrow" : "/opt/harrow";
const std::string resource_dir = windows ? "D:\\HarrowData" : "/srv/harrow-data";
const std::string core = windows ? "C:\\setup.exe" : "/tmp/setup";
// The path a launch is expected to name. It is built from install_dir, so it fits only runs that
// install there.
const std::string app = install_dir + (windows ? "\\" : "/") + "Harrow Launcher.exe";

struct Host {
    // Declared first because the fakes are built with it, and members are initialised in the order
    // of their declaration.
    Journal journal;
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>(journal);
    RecordingShell shell{journal};
    HostState state{.shell = shell, .system = system, .installDir = install_dir, .installerPath = utf8_to_path(core)};

    explicit Host(bool uninstall = false, bool fresh = true) {
        state.uninstall = uninstall;
        state.freshInstall = fresh;
    }
    std::vector<std::string> handle(AppEvent event) {
        // Cleared first, so the result holds only what this event caused, unless a worker still
        // running adds an entry of its own.
        journal.clear();
        dispatch_event(state, std::move(event));
        return journal.entries();
    }
    // Handles an event that starts a worker and returns everything logged up to the core's start,
    // which the worker records on its own thread whenever it gets there; left to chance, that
    // entry would land in a later call's results.
    std::vector<std::string> handle_until_core_starts(AppEvent event) {
        handle(std::move(event));
        // A timeout is noted and the function goes on, since gtest's fatal assertions cannot be
        // used in a function that returns a value.
        if (!journal.wait_for("start " + core, std::chrono::seconds(20))) {
            ADD_FAILURE() << "the worker did not start the core within 20 seconds";
        }
        return journal.entries();
    }
    // Lets the worker run to its end and hands its reports to the loop, as the event loop would.
    std::vector<std::string> finish_run() {
        // Waits for the worker before clearing the journal, so the core's start entry is gone and
        // the result shows only what handling the reports caused.
        auto reports = shell.queue().until_finished();
        journal.clear();
        for (auto& report : reports) dispatch_event(state, std::move(report));
        return journal.entries();
    }
};

app_event::Install install_request(bool launch_after, std::string dir = install_dir) {
    return {{std::move(dir), resource_dir, true, launch_after}};
}

TEST(Dispatch, WindowCommandsWorkAtAnyTime) {
    Host host;
    EXPECT_THAT(host.handle(app_event::Minimize{}), ElementsAre("minimize"));
    host.state.busy = true;
    EXPECT_THAT(host.handle(app_event::DragWindow{}), ElementsAre("drag"));
    EXPECT_THAT(host.handle(app_event::Minimize{}), ElementsAre("minimize"));
}

// A close can arrive as a page command or through dispatch_close_request, and both have to be
// refused while busy. Otherwise the web view is released before the loop is told to exit.
TEST(Dispatch, CloseIsIgnoredDuringARunAndEndsTheProgramOtherwise) {
    Host host;
    host.state.busy = true;
    EXPECT_THAT(host.handle(app_event::Close{}), IsEmpty());
    dispatch_close_request(host.state);
    EXPECT_FALSE(host.shell.exit_code);
    host.state.busy = false;
    EXPECT_THAT(host.handle(app_event::Close{}), ElementsAre("release", "exit 0"));
    EXPECT_EQ(host.shell.exit_code, 0);
    // The page is gone: anything later is dropped.
    EXPECT_THAT(host.handle(app_event::Progress{5}), IsEmpty());
}

// Only the games folder exists in the fake system, so a current path of D:\Games\New Folder\x has
// to climb two levels to D:\Games. The quotes in the chosen name, and the backslashes on Windows,
// check that the answer is escaped as JSON.
TEST(Dispatch, BrowseStartsAtTheNearestExistingFolderAndAnswersOnlyAChoice) {
    Host host;
    const std::string games = windows ? "D:\\Games" : "/games";
    host.system->directories = {games};
    host.shell.picked = games + (windows ? "\\Chosen \"one\"" : "/Chosen \"one\"");
    auto entries = host.handle(app_event::Browse{BrowseTarget::Resource, games + (windows ? "\\New Folder\\x" : "/New Folder/x")});
    EXPECT_EQ(host.shell.picker_title, "Select the application directory");
    EXPECT_EQ(host.shell.picker_start, utf8_to_path(games));
    std::string escaped = windows ? "D:\\\\Games\\\\Chosen \\\"one\\\"" : "/games/Chosen \\\"one\\\"";
    EXPECT_THAT(entries, ElementsAre(page(R"j({"path":")j" + escaped + R"j(","target":"resource","type":"pathSelected"})j")));

    // No choice stands for a cancelled picker, which the page is not told about. The empty current
    // path also leaves the picker without a start folder.
    host.shell.picked.reset();
    EXPECT_THAT(host.handle(app_event::Browse{BrowseTarget::Install, ""}), IsEmpty());
    EXPECT_EQ(host.shell.picker_title, "Select the program installation location");
    EXPECT_FALSE(host.shell.picker_start);
}

TEST(Dispatch, RefusedInstallAnswersWithTheFieldAndCode) {
    Host host;
    EXPECT_THAT(host.handle(install_request(false, "relative")),
                ElementsAre(page(R"j({"code":"absolutePath","field":"install","type":"validationError"})j")));
    EXPECT_FALSE(host.state.busy);
    // A refused request must not replace the folder already held in the state.
    EXPECT_EQ(host.state.installDir, install_dir);
}

TEST(Dispatch, InstallIsDroppedInUninstallModeAndUninstallOutsideIt) {
    Host uninstalling(true);
    EXPECT_THAT(uninstalling.handle(install_request(false)), IsEmpty());
    Host installing;
    EXPECT_THAT(installing.handle(app_event::Uninstall{{true}}), IsEmpty());
    EXPECT_FALSE(installing.state.busy);
}

TEST(Dispatch, AcceptedInstallTellsThePageBeforeTheCoreStartsAndForwardsProgress) {
    Host host;
    // Differs from the folder the host starts with, so the check on installDir below can tell that
    // the accepted request was stored.
    const std::string other_dir = install_dir + "2";
    EXPECT_THAT(host.handle_until_core_starts(install_request(false, other_dir)),
                ElementsAre(page(R"j({"type":"installStarted"})j"), "start " + core));
    EXPECT_TRUE(host.state.busy);
    EXPECT_EQ(host.state.installDir, other_dir);
    // A second install, a finish and a close are all dropped while the run goes on.
    EXPECT_THAT(host.handle(install_request(true)), IsEmpty());
    EXPECT_THAT(host.handle(app_event::Finish{true}), IsEmpty());
    EXPECT_THAT(host.handle(app_event::Close{}), IsEmpty());
    EXPECT_THAT(host.handle(app_event::Progress{42}), ElementsAre(page(R"j({"type":"progress","value":42})j")));

    // launchAfter is still false although the dropped second install asked for true: a dropped
    // request must not alter the run in progress.
    EXPECT_THAT(host.finish_run(), ElementsAre(page(R"j({"launchAfter":false,"type":"installFinished"})j")));
    EXPECT_FALSE(host.state.busy);
    EXPECT_THAT(host.journal.entries(), ::testing::Not(::testing::Contains(::testing::HasSubstr("launch "))));
}

TEST(Dispatch, SuccessfulRunWithLaunchAfterStartsTheApplicationAndCloses) {
    Host host;
    host.handle(install_request(true));
    EXPECT_THAT(host.finish_run(), ElementsAre("launch " + app, "release", "exit 0"));
    EXPECT_EQ(host.shell.exit_code, 0);
}

// A failed launch must not close the installer, as the user would then see neither the error nor a
// way to retry. Each later Finish with launch set makes a new attempt, and the first that succeeds
// closes the program.
TEST(Dispatch, AFailedLaunchIsReportedAndFinishTriesAgain) {
    Host host;
    host.system->launch_error = "The system cannot find the file specified. (os error 2)";
    host.handle(install_request(true));
    EXPECT_THAT(host.finish_run(),
                ElementsAre("launch " + app, page(R"j({"message":"The system cannot find the file specified. (os error 2)","type":"launchFailed"})j")));
    EXPECT_FALSE(host.shell.exit_code);
    EXPECT_THAT(host.handle(app_event::Finish{true}), ::testing::Contains("launch " + app));
    host.system->launch_error.reset();
    EXPECT_THAT(host.handle(app_event::Finish{true}), ElementsAre("launch " + app, "release", "exit 0"));
}

TEST(Dispatch, AFailedRunIsReportedAndMayBeRetried) {
    Host host;
    host.system->core_exit_code = -2;
    host.handle(install_request(true));
    EXPECT_THAT(host.finish_run(),
                ElementsAre(page(R"j({"exitCode":-2,"message":"The NSIS installation core returned an error","type":"installFailed"})j")));
    EXPECT_FALSE(host.state.busy);
    host.system->core_exit_code = 0;
    // Only the first entry is compared, because the worker may or may not have logged the core's
    // start by the time the journal is read.
    EXPECT_EQ(host.handle(install_request(false)).front(), page(R"j({"type":"installStarted"})j"));
    // Waits for the second run's reports, so the test does not end with that run still going.
    host.finish_run();
}

TEST(Dispatch, RunFinishedOutcomesMapToPageEvents) {
    Host host;
    // No worker runs here: the end of the run is made up by hand, so busy has to be set by hand
    // too. A failure without an exit code reaches the page as null, not as 0.
    host.state.busy = true;
    EXPECT_THAT(host.handle(app_event::RunFinished{std::unexpected(RunFailure{"declined", std::nullopt})}),
                ElementsAre(page(R"j({"exitCode":null,"message":"declined","type":"installFailed"})j")));
    EXPECT_FALSE(host.state.busy);
}

// In uninstall mode the launch flag is ignored, so Finish with true closes just as it does with
// false.
TEST(Dispatch, FinishClosesWithoutLaunchingWhenNotAskedOrWhenUninstalling) {
    Host host;
    EXPECT_THAT(host.handle(app_event::Finish{false}), ElementsAre("release", "exit 0"));
    Host uninstalling(true);
    EXPECT_THAT(uninstalling.handle(app_event::Finish{true}), ElementsAre("release", "exit 0"));
}

// An exit code of 0 is not enough for an uninstall to count as done, so the page gets
// installFailed with exitCode 0. The run has still ended, and busy must be cleared.
TEST(Dispatch, UninstallRunsTheWorkerAndAlwaysFinishesWithoutLaunch) {
    Host host(true);
    EXPECT_THAT(host.handle_until_core_starts(app_event::Uninstall{{false}}),
                ElementsAre(page(R"j({"type":"installStarted"})j"), "start " + core));
    EXPECT_TRUE(host.state.busy);
    EXPECT_THAT(host.handle(app_event::Uninstall{{false}}), IsEmpty());
    // The fake core writes no status, so the removal is not confirmed.
    EXPECT_THAT(host.finish_run(),
                ElementsAre(page(R"j({"exitCode":0,"message":"The uninstallation core did not confirm completion","type":"installFailed"})j")));
    EXPECT_FALSE(host.state.busy);
}

}  // namespace
}  // namespace harrow
