/*
 * Runs the whole start-up against a fake platform and checks the order of its steps, what the web
 * view is given, and how failures are reported. FakePlatform and the shell inside it write to one
 * journal, so window steps and shell calls appear in a single sequence. The fixture supplies a
 * real temporary directory with an installer file in it, and its run method turns short argument
 * lists into a call of run_installer. Tests set the platform's fields before the run and read the
 * journal, the recorded setup or standard error afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/centre.h"
#include "host/startup.h"
#include "host_fakes.h"
#include "messages/page_scripts.h"
#include "page_assets.h"
#include "test_support.h"

namespace harrow {
namespace {

// The monitor size is divided by the scale before the window of 940x620 logical pixels is centred.
// For 1920x1080 at 1.5 that is 1280x720, giving (1280 - 940) / 2 = 170 and (720 - 620) / 2 = 50. A
// negative result becomes 0, so the top left corner stays on the monitor.
TEST(CentreOffset, CentresInLogicalPixelsAndNeverGoesNegative) {
    struct Case {
        double w, h, scale;
        double x, y;
    };
    const Case cases[] = {
        {1920, 1080, 1.0, 490, 230},
        {1920, 1080, 1.5, 170, 50},
        {800, 600, 1.0, 0, 0},
        {1280, 720, 1.5, 0, 0},  // 853x480 logical: smaller than the window
        {0, 0, 1.0, 0, 0},       // an unreadable monitor
        {2560, 1440, 0.0, 810, 410},  // no DPI: scale 1
    };
    for (const auto& c : cases) {
        auto p = centre_offset(c.w, c.h, c.scale);
        EXPECT_DOUBLE_EQ(p.x, c.x);
        EXPECT_DOUBLE_EQ(p.y, c.y);
    }
}


// Records the start-up steps; each can be made to fail.
class FakePlatform final : public Platform {
public:
    explicit FakePlatform(test::Journal& journal) : journal_(journal), shell_(journal) {}
    // While unset, the step succeeds; a text makes it fail with that text.
    std::optional<std::string> window_error, web_view_error;
    OsPath base;
    WebViewSetup setup;
    std::vector<AppEvent> events;  // delivered by run_loop
    // Makes run_loop report a close by the window itself before it delivers any event.
    bool close_request = false;

    void minimize() override { shell_.minimize(); }
    void begin_drag() override { shell_.begin_drag(); }
    std::optional<std::string> pick_folder(std::string_view t, const std::optional<OsPath>& s) override {
        return shell_.pick_folder(t, s);
    }
    void evaluate_script(std::string_view script) override { shell_.evaluate_script(script); }
    void release_web_view() override { shell_.release_web_view(); }
    // Remembers the code besides recording the call, because run_loop needs it to stop and to
    // return.
    void exit_loop(int code) override {
        shell_.exit_loop(code);
        exit_code_ = code;
    }
    std::shared_ptr<EventSender> sender() override { return shell_.sender(); }

    Result<void> create_window() override {
        // Recorded before the failure is considered, so a failing step still shows up in the
        // journal.
        journal_.add("create window");
        if (window_error) return fail(*window_error);
        return {};
    }
    void centre_window() override { journal_.add("centre"); }
    OsPath web_data_base() override { return base; }
    Result<void> create_web_view(const WebViewSetup& s) override {
        journal_.add("web view");
        // Stored even if the step then fails. The callbacks in it stay usable after the run, which
        // lets a test post page messages by hand.
        setup = s;
        if (web_view_error) return fail(*web_view_error);
        return {};
    }
    void release_window() override { journal_.add("release window"); }
    void show_window() override { journal_.add("show"); }
    // Delivers the prepared events in order and returns without waiting for more. The result is -1
    // if nobody asked to exit, so a 0 proves that exit_loop was called. The events are moved out,
    // so the list serves one run.
    int run_loop(const std::function<void(AppEvent)>& on_event, const std::function<void()>& on_close) override {
        journal_.add("run");
        if (close_request) on_close();
        for (auto& e : events) {
            // Nothing is delivered once an exit was requested, whether by the close request or by
            // an earlier event.
            if (exit_code_) break;
            on_event(std::move(e));
        }
        return exit_code_.value_or(-1);
    }

private:
    test::Journal& journal_;
    test::RecordingShell shell_;
    std::optional<int> exit_code_;
};

// Members are initialised in the order written: core needs dir, and both the fake system and the
// platform take the journal, which must therefore come before them and outlive them.
class StartupTest : public ::testing::Test {
public:
    // The test's own name keeps the directories of different tests apart.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("harrow-startup-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::path core = dir / "setup.exe";
    test::Journal journal;
    std::shared_ptr<test::FakeSystem> fake = std::make_shared<test::FakeSystem>(journal);
    FakePlatform platform{journal};

    void SetUp() override {
        std::filesystem::create_directories(dir);
        // The unnamed stream closes at the end of the statement, so the file is complete before a
        // test uses it.
        std::ofstream(core) << "core";
        // The fake system must know the same path, as a run may use either it or the real one.
        fake->files.insert(path_to_utf8(OsPath(core.native())));
        platform.base = OsPath((dir / "local").native());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The word "CORE" stands for the installer file in the temporary directory, whose path is
    // known only at run time. Without a system argument the native one is used, which touches the
    // real disk.
    int run(std::initializer_list<std::string> args, std::shared_ptr<System> system = nullptr) {
        std::vector<NativeArg> native;
        for (const auto& a : args) native.push_back(a == "CORE" ? core.native() : utf8_to_path(a).native());
        return run_installer(native, platform, system ? system : make_native_system());
    }
};

TEST_F(StartupTest, BuildsTheWindowAndThePageThenRunsTheLoop) {
    platform.events.push_back(app_event::Close{});
    ::testing::internal::CaptureStderr();
    int code = run({"--installer", "CORE", "--version", "2.1", "--language", "2052"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(code, 0);
    // The window is shown only after it has been centred and has its web view, and the release
    // comes before the exit.
    EXPECT_THAT(journal.entries(),
                ::testing::ElementsAre("create window", "centre", "web view", "show", "run", "release", "exit 0"));
    auto folder = dir / "local" / "Corvane" / "InstallerUI" /
                  ("WebView2-" + std::to_string(make_native_system()->process_id()));
    EXPECT_EQ(platform.setup.dataFolder, OsPath(folder.native()));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(platform.setup.document, assets::installer_html());
    EXPECT_EQ(platform.setup.ipcScript, ipc_init_script);
    // rfind from position 0 can match only at the start, so this is a prefix test. The logo data
    // in the middle is left out; the end is checked separately below.
    EXPECT_EQ(platform.setup.bootScript.rfind(
                  R"j(window.__CORVANE_INSTALLER__ = {"version":"2.1","installDir":"","resourceDir":"","freshInstall":true,"language":"zhCn","logoDataUrl":"data:image/png;base64,)j",
                  0),
              0u);
    EXPECT_TRUE(platform.setup.bootScript.ends_with(R"j(","uninstall":false};)j"));
}

// The run gets no events and ends at once, but the message callback and the sender remain. The
// texts are then posted by hand: the capitalised "Minimize" is no known command and leaves nothing
// in the queue.
TEST_F(StartupTest, PostedTextsReachTheLoopOnlyWhenTheyDecode) {
    run({"--installer", "CORE"}, fake);
    platform.setup.onMessage(R"j({"command":"minimize"})j");
    platform.setup.onMessage(R"j({"command":"Minimize"})j");
    platform.setup.onMessage(R"j({"command":"finish","launch":false})j");
    auto& queue = dynamic_cast<test::QueueSender&>(*platform.sender());
    // Marks the end for until_finished and is returned as well, hence three events for two decoded
    // messages.
    queue.post(app_event::RunFinished{});
    auto posted = queue.until_finished();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<app_event::Minimize>(posted[0]));
    EXPECT_TRUE(std::holds_alternative<app_event::Finish>(posted[1]));
}

// No events are queued, so the 0 can only come from the close callback asking for the exit.
TEST_F(StartupTest, TheWindowsCloseRequestIsTheClose) {
    platform.close_request = true;
    EXPECT_EQ(run({"--installer", "CORE"}, fake), 0);
}

// The steps show how far each start came and what was undone: a window that was never created is
// not released, whereas both later failures release it. For the data folder, a plain file named
// "local" occupies the place where a directory has to be made.
TEST_F(StartupTest, FailuresAreReportedOnStandardErrorWithCodeTwo) {
    struct Case {
        const char* name;
        std::function<void(StartupTest&)> arrange;
        std::string message;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"window", [](StartupTest& t) { t.platform.window_error = "no display"; },
         "creating installer window failed: no display", {"create window"}},
        {"web view", [](StartupTest& t) { t.platform.web_view_error = "runtime missing"; },
         "starting WebView2 failed: runtime missing", {"create window", "centre", "web view", "release window"}},
        {"data folder", [](StartupTest& t) { std::ofstream(t.dir / "local") << "in the way"; },
         "creating WebView2 data directory '" + path_to_utf8(OsPath((dir / "local" / "Corvane" / "InstallerUI").native())) + "",
         {"create window", "centre", "release window"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the journal, the errors and the folder must be reset. A
        // directory left at "local" would keep the last case from putting its file there.
        journal.clear();
        platform.window_error.reset();
        platform.web_view_error.reset();
        std::filesystem::remove_all(dir / "local");
        c.arrange(*this);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run({"--installer", "CORE"}), 2);
        std::string err = ::testing::internal::GetCapturedStderr();
        // Only the beginning is compared, since the data folder message goes on with text that
        // varies between runs and systems.
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        // The report must be a single line: its one line break is the last character.
        EXPECT_TRUE(err.ends_with("\n") && err.find('\n') == err.size() - 1) << err;
        EXPECT_EQ(journal.entries(), c.steps);
    }
}

}  // namespace
}  // namespace harrow
