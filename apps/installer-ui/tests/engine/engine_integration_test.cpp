// Runs the real system implementation against the demo core as a child process.
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "common/utf.h"
#include "engine/browse_start.h"
#include "engine/core_arguments.h"
#include "engine/core_run.h"
#include "engine/install_run.h"
#include "engine/launch.h"
#include "engine/uninstall_run.h"
#include "engine/validation.h"
#include "test_environment.h"

namespace harrow {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;

OsPath demo_core;  // from the command line

// The program's own paths and the test's std::filesystem ones hold the same native text.
OsPath os(const fs::path& path) {
    return OsPath(path.native());
}
fs::path fsp(const OsPath& path) {
    return fs::path(path.native());
}

bool on_windows() {
    return native_path_style() == PathStyle::Windows;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Runs `body` on a thread with a small stack, so that work whose stack grows with its input
// overflows here instead of passing. Linux holds the thread to that size; Windows takes it as the
// first commit of a stack that may still grow to the program's default.
void run_on_small_stack(const std::function<void()>& body) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)), 0);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// A fresh directory per test under the system's temporary folder.
class DemoCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root =
            fs::temp_directory_path() / ("harrow-engine-" + std::to_string(system->process_id()) + "-" + info->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string dir(const std::string& name) const { return path_to_utf8(os(root / name)); }

    RunOutcome install(const InstallRequest& request, std::vector<int>* posted = nullptr) {
        return run_install(*system, demo_core, normalise_request(request), [&](std::uint8_t value) {
            if (posted) posted->push_back(value);
        });
    }

    std::shared_ptr<System> system = make_native_system();
    fs::path root;
    ScopedEnvironment fastSteps{"HARROW_DEMO_STEP_MS", "20"};
};

TEST_F(DemoCoreTest, InstallsAndReportsRisingProgress) {
    ScopedEnvironment slowSteps("HARROW_DEMO_STEP_MS", "300");
    ScopedEnvironment steps("HARROW_DEMO_STEPS", "5,40,70,90");
    std::vector<int> posted;
    auto outcome = install({dir("Harrow Launcher"), dir("data"), false, false}, &posted);
    ASSERT_TRUE(outcome) << outcome.error().message;
    // Each step stays in place for more than two polls; the final "100" may come too late to be
    // seen, since the file is not read again once the core has exited.
    ASSERT_GE(posted.size(), 4u);
    EXPECT_EQ(std::vector<int>(posted.begin(), posted.begin() + 4), (std::vector<int>{5, 40, 70, 90}));
    if (posted.size() > 4) {
        EXPECT_EQ(posted[4], 99);
    }

    fs::path installed = root / "Harrow Launcher";
    EXPECT_TRUE(fs::exists(installed / "Harrow Launcher.exe"));
    EXPECT_TRUE(fs::exists(installed / "uninstall.exe"));
    EXPECT_FALSE(fs::exists(installed / "desktop-shortcut.txt"));
    std::string args = read_file(installed / "args.txt");
    EXPECT_TRUE(args.starts_with("/S /INSTALL_DIR=\"" + dir("Harrow Launcher") + "\" /RESOURCE_DIR=\"" + dir("data") +
                                 "\" /STATUS_FILE=\""))
        << args;
    EXPECT_TRUE(args.ends_with(".status\" /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT\n")) << args;
    // The status file is gone after the run.
    std::string statusPath = args.substr(args.find("/STATUS_FILE=\"") + 14);
    statusPath = statusPath.substr(0, statusPath.find('"'));
    EXPECT_TRUE(statusPath.find("corvane-installer-") != std::string::npos);
    EXPECT_FALSE(fs::exists(fsp(utf8_to_path(statusPath))));
}

TEST_F(DemoCoreTest, ExitCodesAndStatusVariants) {
    {
        ScopedEnvironment code("HARROW_DEMO_EXIT_CODE", "7");
        auto outcome = install({dir("a"), dir("data"), true, false});
        EXPECT_EQ(outcome, RunOutcome(std::unexpected(RunFailure{std::string(core_error_message), 7})));
        EXPECT_TRUE(fs::exists(root / "a" / "desktop-shortcut.txt"));
    }
    if (on_windows()) {  // only Windows exit codes reach 2^31
        ScopedEnvironment code("HARROW_DEMO_EXIT_CODE", "4294967295");
        EXPECT_EQ(install({dir("b"), dir("data"), true, false}).error().exitCode, -1);
        ScopedEnvironment highBit("HARROW_DEMO_EXIT_CODE", "2147483648");
        EXPECT_EQ(install({dir("b"), dir("data"), true, false}).error().exitCode, -2147483647 - 1);
    }
    {
        ScopedEnvironment noStatus("HARROW_DEMO_NO_STATUS", "1");
        ScopedEnvironment code("HARROW_DEMO_EXIT_CODE", "3");
        std::vector<int> posted;
        EXPECT_EQ(install({dir("c"), dir("data"), true, false}, &posted).error().exitCode, 3);
        EXPECT_TRUE(posted.empty());
    }
    {
        ScopedEnvironment utf16("HARROW_DEMO_UTF16", "1");
        ScopedEnvironment slowSteps("HARROW_DEMO_STEP_MS", "300");
        ScopedEnvironment steps("HARROW_DEMO_STEPS", "57");
        std::vector<int> posted;
        EXPECT_TRUE(install({dir("d"), dir("data"), true, false}, &posted));
        ASSERT_FALSE(posted.empty());
        EXPECT_EQ(posted[0], 57);
    }
}

TEST_F(DemoCoreTest, StartFailuresCarryTheSystemText) {
    auto outcome = run_install(*system, os(root / "no-such-core.exe"), {dir("a"), dir("data"), true, false}, nullptr);
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().message.ends_with(" (os error 2)")) << outcome.error().message;
    EXPECT_EQ(outcome.error().exitCode, std::nullopt);
}

TEST_F(DemoCoreTest, ElevatedStart) {
    std::vector<std::string> args =
        build_install_arguments({dir("e"), dir("data"), true, false}, path_to_utf8(os(root / "e.status")));
    auto started = system->start_elevated(demo_core, args);
    if (!on_windows()) {
        // No usable polkit here: either pkexec is missing or it refuses; neither is a success.
        if (!started) {
            EXPECT_TRUE(started.error().ends_with(")")) << started.error();
            return;
        }
        auto outcome = wait_for_core(*system, **started, os(root / "e.status"), nullptr);
        EXPECT_FALSE(outcome);
        return;
    }
    // Wine runs "runas" without a prompt and hands back the process handle.
    ASSERT_TRUE(started) << started.error();
    std::vector<int> posted;
    auto outcome =
        wait_for_core(*system, **started, os(root / "e.status"), [&](std::uint8_t v) { posted.push_back(v); });
    EXPECT_TRUE(outcome);
    EXPECT_TRUE(fs::exists(root / "e" / "Harrow Launcher.exe"));

    // A drive that does not exist has no existing ancestor: the elevated start is chosen.
    EXPECT_TRUE(needs_elevation(*system, "Q:\\no\\such\\drive"));
}

TEST_F(DemoCoreTest, NeedsElevationOnRealDirectories) {
    EXPECT_FALSE(needs_elevation(*system, dir("not/yet/there")));
    EXPECT_TRUE(fs::is_empty(root));  // the probe file is gone
}

TEST_F(DemoCoreTest, UninstallsAndVerifies) {
    ASSERT_TRUE(install({dir("app"), dir("data"), true, false}));
    std::vector<int> posted;
    auto outcome = run_uninstall(*system, demo_core, dir("app"), true, [&](std::uint8_t v) { posted.push_back(v); });
    EXPECT_TRUE(outcome) << outcome.error().message;
    EXPECT_FALSE(fs::exists(root / "app"));
    EXPECT_FALSE(fs::exists(root / "data"));
}

TEST_F(DemoCoreTest, UninstallFailures) {
    // The message names the file left behind, in the case's own directory ("" for none).
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> environment;
        const char* left;
        std::string message;
        std::optional<std::int32_t> exitCode;
    };
    const Case cases[] = {
        {"uninstaller left", {{"HARROW_DEMO_LEAVE", "uninstall.exe"}}, "uninstall.exe", "", 0},
        {"both left", {{"HARROW_DEMO_LEAVE", "uninstall.exe,Harrow Launcher.exe"}}, "Harrow Launcher.exe", "", 0},
        {"core error",
         {{"HARROW_DEMO_ERROR", " the disk is full"}, {"HARROW_DEMO_EXIT_CODE", "5"}},
         "",
         " the disk is full",
         5},
        {"not confirmed", {{"HARROW_DEMO_FINAL_STATUS", "99"}}, "", std::string(unconfirmed_uninstall_message), 0},
        {"no status", {{"HARROW_DEMO_NO_STATUS", "1"}}, "", std::string(unconfirmed_uninstall_message), 0},
        {"100 but failing", {{"HARROW_DEMO_EXIT_CODE", "5"}}, "", std::string(unconfirmed_uninstall_message), 5},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory of its own: what an earlier case left behind on purpose stays out of the way.
        std::string app = dir("app-" + std::to_string(++number));
        auto installed = install({app, dir("data"), true, false});
        ASSERT_TRUE(installed) << installed.error().message << " (exit code " << installed.error().exitCode.value_or(-1)
                               << ")";
        std::vector<std::unique_ptr<ScopedEnvironment>> environment;
        for (auto [name, value] : c.environment)
            environment.push_back(std::make_unique<ScopedEnvironment>(name, value));
        std::string message =
            *c.left ? "Uninstallation left '" + path_to_utf8(utf8_to_path(app) / c.left) + "' on disk" : c.message;
        EXPECT_EQ(run_uninstall(*system, demo_core, app, false, nullptr),
                  RunOutcome(std::unexpected(RunFailure{message, c.exitCode})));
    }
}

TEST_F(DemoCoreTest, LaunchesTheInstalledApplication) {
    fs::create_directories(root / "app");  // the directory is there, the application is not
    auto missing = launch_application(*system, dir("app"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().ends_with(" (os error 2)")) << missing.error();

    ASSERT_TRUE(install({dir("app"), dir("data"), true, false}));
    ASSERT_TRUE(launch_application(*system, dir("app")));
    fs::path record = root / "app" / "launched.txt";
    for (int i = 0; i < 200 && read_file(record).find("cwd:") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(read_file(record).starts_with("started\nargs: \n")) << read_file(record);
}

TEST_F(DemoCoreTest, ValidatesAgainstTheRealDisk) {
    std::string install = dir("app");
    // The resource directory is created with its missing ancestors; a stale test file is replaced
    // and removed.
    std::string resource = dir("deep/data");
    EXPECT_EQ(validate_request(*system, InstallRequest{install, resource, true, false}, true), std::nullopt);
    EXPECT_TRUE(fs::is_directory(fsp(utf8_to_path(resource))));
    EXPECT_TRUE(fs::is_empty(fsp(utf8_to_path(resource))));
    std::ofstream(fsp(utf8_to_path(resource)) / (".corvane-write-test-" + std::to_string(system->process_id())))
        << "old";
    EXPECT_EQ(validate_request(*system, InstallRequest{install, resource, true, false}, true), std::nullopt);
    EXPECT_TRUE(fs::is_empty(fsp(utf8_to_path(resource))));

    std::ofstream(root / "file") << "in the way";
    EXPECT_EQ(validate_request(*system, InstallRequest{install, dir("file/data"), true, false}, true),
              (ValidationRefusal{"resource", "notWritable"}));
    EXPECT_EQ(validate_request(*system, InstallRequest{install, dir("file"), true, false}, true),
              (ValidationRefusal{"resource", "notWritable"}));
}

// A pasted directory of thousands of missing levels is created level by level without the stack
// growing with the depth: a frame per level overflows the small stack on Linux, where 2,000 levels
// stay within the 4,096-byte path limit. That limit binds Wine's drives too, and under Wine each
// level takes longer than the one before (its own lookup walks every parent), so the Windows build
// shows a few hundred levels past MAX_PATH, which it reaches only in the verbatim form.
TEST_F(DemoCoreTest, CreatesThousandsOfMissingLevels) {
    const int levels = on_windows() ? 300 : 2000;
    const std::string step = on_windows() ? "\\a" : "/a";
    std::string deep = (on_windows() ? "\\\\?\\" : "") + path_to_utf8(os(root));
    const std::size_t top = deep.size();
    for (int i = 0; i < levels; ++i) deep += step;
    Result<void> made = fail("not run");
    run_on_small_stack([&] { made = system->create_directories(utf8_to_path(deep)); });
    const auto there = system->is_directory(utf8_to_path(deep));
    const auto again = system->create_directories(utf8_to_path(deep));  // all there: nothing to do
    // Removed level by level before anything is checked: the removal of the whole test folder
    // does not reach past MAX_PATH on Windows, and the next run would find the levels in its way.
    for (std::string level = deep; level.size() > top; level.resize(level.size() - step.size())) {
        std::error_code ignored;
        fs::remove(fsp(utf8_to_path(level)), ignored);
    }
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(there, true);
    EXPECT_TRUE(again);
}

TEST_F(DemoCoreTest, BrowseStartsAtTheNearestExistingDirectory) {
    fs::create_directories(root / "Games");
    EXPECT_EQ(nearest_existing_directory(*system, dir("Games/New Folder/x")), utf8_to_path(dir("Games")));
    EXPECT_EQ(nearest_existing_directory(*system, dir("Games")), utf8_to_path(dir("Games")));
    EXPECT_EQ(nearest_existing_directory(*system, ""), std::nullopt);
    EXPECT_EQ(nearest_existing_directory(*system, "relative-name-that-does-not-exist"), std::nullopt);
}

TEST_F(DemoCoreTest, SystemQuestions) {
    EXPECT_EQ(system->exists(os(root)), Existence::Present);
    EXPECT_EQ(system->exists(os(root / "missing")), Existence::Absent);
    EXPECT_EQ(system->exists(os(root / "missing" / "deeper")), Existence::Absent);
    EXPECT_EQ(system->is_directory(os(root)), true);
    ASSERT_TRUE(system->write_file(os(root / "f"), "abc", CreateMode::NewOnly));
    EXPECT_FALSE(system->write_file(os(root / "f"), "abc", CreateMode::NewOnly));
    EXPECT_TRUE(system->write_file(os(root / "f"), "x", CreateMode::Truncate));
    EXPECT_EQ(system->read_shared(os(root / "f")), "x");
    EXPECT_EQ(system->is_directory(os(root / "f")), false);
    EXPECT_EQ(system->exists(os(root / "f" / "below")), Existence::Absent);
    EXPECT_TRUE(system->remove_file(os(root / "f")));
    EXPECT_FALSE(system->remove_file(os(root / "f")));
    auto missing = system->read_shared(os(root / "f"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().ends_with(" (os error 2)")) << missing.error();
}

}  // namespace
}  // namespace harrow

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <demo core program>\n", argv[0]);
        return 2;
    }
    harrow::demo_core = harrow::OsPath(std::filesystem::absolute(argv[1]).native());
    return RUN_ALL_TESTS();
}
