// The web view and the shell against a fake WebView2 runtime (fake_webview2.h): the page's first
// load, the navigation filter in place, failed processes of the runtime, window moves, and the end
// of the run waiting for the browser before the data folder goes. Every case also checks that the
// program released every runtime object it was given.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_webview2.h"
#include "windows/installer_window.h"
#include "windows/message_pump.h"
#include "windows/web_view.h"
#include "windows/windows_platform.h"

namespace harrow {
namespace {

namespace fake = webview2::fake;

// Passed to WebView::start as the message to post and matched by FailureRecorder; if the two
// differed, no failure would be recorded.
constexpr UINT failed_message = WM_APP + 2;
constexpr std::string_view page = "<!doctype html><title>installer</title>";

// The result is dropped, so a time-out is not reported here; it shows up in the expectations that
// follow the call.
void pump_until(const std::function<bool()>& done, DWORD milliseconds = 5000) {
    (void)pump_messages_until(done, milliseconds);
}

// The condition is never true, so this pumps for the whole time given. It lets late deliveries
// arrive when there is nothing particular to wait for.
void pump_for(DWORD milliseconds) {
    (void)pump_messages_until([] { return false; }, milliseconds);
}

// Only the folder varies. The shell tests pass a real one because they check that it gets removed.
WebViewSetup page_setup(std::wstring folder = L"C:\\fake-data") {
    return WebViewSetup{.dataFolder = OsPath(std::move(folder)),
                        .document = page,
                        .ipcScript = "window.ipc = {};",
                        .bootScript = "window.__CORVANE_INSTALLER__ = {};",
                        .onMessage = nullptr};
}

// Records the process failures the web view posts to its window.
class FailureRecorder final : public WindowMessageHandler {
public:
    // The kind of failure travels in wparam: failProcess(1) ends up here as the entry 1. Other
    // messages are answered with nullopt and leave no trace in the list.
    std::optional<LRESULT> on_message(HWND, UINT message, WPARAM wparam, LPARAM) override {
        if (message != failed_message) {
            return std::nullopt;
        }
        kinds.push_back(static_cast<int>(wparam));
        return 0;
    }
    std::vector<int> kinds;
};

// One fake runtime and one hidden installer window per test.
class FakeRuntimeTest : public testing::Test {
protected:
    // The runtime is made current before a test body can start a view, and `failures` is attached
    // at creation so that it sees the window's messages from the start.
    void SetUp() override {
        fake::current_runtime = &runtime;
        auto created = create_installer_window(&failures);
        ASSERT_TRUE(created.has_value()) << created.error();
        window = *created;
    }
    void TearDown() override {
        // A fatal failure in SetUp skips the test body but still runs TearDown, so there may be no
        // window.
        if (window != nullptr) {
            DestroyWindow(window);
        }
        // Whatever the runtime still had to deliver (the browser's exit) arrives, then nothing of
        // it may be left.
        pump_for(100);
        // The count is shared by all fake runtimes, so this also covers the leftovers of every
        // table case. The views are locals of the test bodies and are already destroyed. The
        // current runtime is cleared only after the pumping above, so late deliveries still find
        // it.
        EXPECT_EQ(fake::live_objects.load(), 0) << "runtime objects the program did not release";
        fake::current_runtime = nullptr;
    }

    Result<void> start(WebView& view, DWORD timeout_ms = 5000) {
        return view.start(window, page_setup(), failed_message, timeout_ms);
    }
    // A fresh runtime for one case of a table.
    fake::Runtime& fresh_runtime() {
        // Held by pointer so that a runtime keeps its address while the vector grows. Earlier ones
        // stay alive until the fixture goes, even though they are no longer current.
        cases.push_back(std::make_unique<fake::Runtime>());
        fake::current_runtime = cases.back().get();
        return *cases.back();
    }

    fake::Runtime runtime;
    std::vector<std::unique_ptr<fake::Runtime>> cases;
    FailureRecorder failures;
    HWND window = nullptr;
};

TEST_F(FakeRuntimeTest, StartLoadsThePageAndOnlyItsOwnUriMayLoadAgain) {
    {
        WebView view(fake::create_environment);
        ASSERT_TRUE(start(view).has_value());
        ASSERT_EQ(runtime.allowed.size(), 1u);
        // The address is taken from what the filter let through during the start, so the test does
        // not depend on how the view builds it.
        const std::wstring document_uri = runtime.allowed[0];

        runtime.navigate(L"data:text/html,<script>ipc.postMessage('{}')</script>");
        runtime.navigate(L"https://example.com/");
        runtime.navigate(document_uri);  // a reload
        view.reload_page();              // the host loading the page again
        // The load at the start and the two reloads make three allowed; the data: and https:
        // addresses make two cancelled.
        pump_until([&] { return runtime.allowed.size() == 3 && runtime.cancelled.size() == 2; });
        EXPECT_EQ(runtime.allowed, (std::vector<std::wstring>{document_uri, document_uri, document_uri}));
        EXPECT_EQ(runtime.cancelled.size(), 2u);

        // Called while the view still exists, so the next check shows that release() itself closes
        // the runtime's side, not the destructor.
        view.release();
        EXPECT_TRUE(runtime.closed);
    }
}

TEST_F(FakeRuntimeTest, StartFailsWhenThePageDoesNotLoad) {
    struct Case {
        const char* name;
        std::function<void(fake::Runtime&)> arrange;
        DWORD timeout_ms;
        std::string error;
    };
    // Each case arranges one fault before the start and expects its exact text. Status 6 must
    // reappear in the message, and kinds 0 and 1 during the load must be told apart. The last case
    // can only end by time-out, so it gets 300 ms instead of 5000.
    const Case cases[] = {
        {"load failed", [](fake::Runtime& r) { r.pageLoads = false, r.loadStatus = 6; }, 5000,
         "loading the installer page failed: web error status 6"},
        {"browser process exited while loading", [](fake::Runtime& r) { r.failDuringLoad = 0; }, 5000,
         "loading the installer page failed: the browser process exited"},
        {"render process exited while loading", [](fake::Runtime& r) { r.failDuringLoad = 1; }, 5000,
         "loading the installer page failed: the page's render process exited"},
        {"environment never answers", [](fake::Runtime& r) { r.environmentAnswers = false; }, 300,
         "creating the WebView2 environment: timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(fresh_runtime());
        WebView view(fake::create_environment);
        auto started = start(view, c.timeout_ms);
        ASSERT_FALSE(started.has_value());
        EXPECT_EQ(started.error(), c.error);
        // Releasing must also work after a failed start. The pumping then delivers what this case
        // still has pending before the next one replaces the current runtime.
        view.release();
        pump_for(50);
    }
}

TEST_F(FakeRuntimeTest, AFailedProcessAfterTheLoadIsPostedToTheWindowNotHandledInside) {
    // There is no release() in this test: leaving the scope must free the runtime objects, which
    // TearDown checks.
    WebView view(fake::create_environment);
    ASSERT_TRUE(start(view).has_value());
    runtime.failProcess(1);
    pump_until([&] { return !failures.kinds.empty(); });
    // Comparing the whole list also catches a failure posted twice, as long as the second has
    // arrived by now.
    EXPECT_EQ(failures.kinds, std::vector<int>{1});
    EXPECT_EQ(runtime.pagesLoaded, 1) << "the web view itself never reloads";
}

TEST_F(FakeRuntimeTest, TheEndWaitsForTheBrowserToExit) {
    // Without the fifth environment interface there is no exit event to wait for, so the wait must
    // give up early instead of using up its time.
    for (const bool can_tell : {true, false}) {
        SCOPED_TRACE(can_tell ? "runtime reports the exit" : "runtime cannot tell");
        // Hides the fixture's member of the same name, so the checks below look at this case's
        // runtime.
        fake::Runtime& runtime = fresh_runtime();
        runtime.hasEnvironment5 = can_tell;
        WebView view(fake::create_environment);
        ASSERT_TRUE(start(view).has_value());
        view.release();
        // An absolute tick count, not a duration.
        const ULONGLONG deadline = GetTickCount64() + 5000;
        view.wait_for_browser_exit(deadline);
        EXPECT_LT(GetTickCount64(), deadline) << "never waits beyond the deadline, and here not up to it";
        if (can_tell) {
            EXPECT_TRUE(runtime.browserExited);
        }
        pump_for(50);
    }
}

// The shell: failed processes handled in the loop, and the data folder removed at the end.
class FakeShellTest : public testing::Test {
protected:
    void SetUp() override {
        fake::current_runtime = &runtime;
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        // The process id keeps test programs running at the same time apart. Tests within one
        // process share the name.
        folder = std::wstring(temp) + L"harrow-fake-webview-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
        // A subfolder with a file in it means the folder is not empty, so removing it at the end
        // takes more than a single RemoveDirectoryW.
        CreateDirectoryW((folder + L"\\EBWebView").c_str(), nullptr);
        HANDLE file = CreateFileW((folder + L"\\EBWebView\\Local State").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        // The file was opened without sharing; a handle left open would keep the folder from being
        // deleted during the run.
        CloseHandle(file);
    }
    void TearDown() override {
        pump_for(100);
        EXPECT_EQ(fake::live_objects.load(), 0) << "runtime objects the program did not release";
        fake::current_runtime = nullptr;
        RemoveDirectoryW((folder + L"\\EBWebView").c_str());
        RemoveDirectoryW(folder.c_str());
    }

    fake::Runtime runtime;
    std::wstring folder;
};

// Runs the shell with the fake runtime: `on_first_event` runs in the loop's first event, and every
// close request is answered by `on_close`; the loop ends when that calls exit_loop.
int run_shell(const std::wstring& folder, const std::function<void(WindowsPlatform&)>& on_first_event,
              const std::function<void(WindowsPlatform&)>& on_close) {
    // Local to this function, so the platform is already destroyed when the tests look at the
    // folder and the runtime afterwards.
    WindowsPlatform platform(fake::create_environment);
    EXPECT_TRUE(platform.create_window().has_value());
    auto built = platform.create_web_view(page_setup(folder));
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error());
    // Any event would do: it only gives the loop a first one, and its content is ignored.
    platform.sender()->post(app_event::Minimize{});
    bool first = true;
    return platform.run_loop(
        [&](AppEvent) {
            // Later events do nothing, so the test's action runs once, inside the running loop.
            if (std::exchange(first, false)) {
                on_first_event(platform);
            }
        },
        [&] { on_close(platform); });
}

// Lets go of the web view while the loop is still running, then ends it with 0, the code each
// shell test expects back.
void close_installer(WindowsPlatform& platform) {
    platform.release_web_view();
    platform.exit_loop(0);
}

TEST_F(FakeShellTest, RenderFailuresReloadThePageThreeTimesThenTheInstallerClosesOnceIdle) {
    int close_requests = 0;
    int pages_at_first_request = 0;
    const int code = run_shell(
        folder,
        [&](WindowsPlatform&) {
            runtime.failProcess(6);  // the GPU process: the runtime starts another
            for (int i = 0; i < 4; ++i) {
                // Kinds 1 and 2 alternate, two of each, to show that they share one limit: the
                // first three failures reload the page and the fourth asks to close. Separate
                // limits of three would never be reached here.
                runtime.failProcess(i % 2 == 0 ? 1 : 2);
            }
        },
        [&](WindowsPlatform& platform) {
            // The first request comes while a run is going on and is refused; it is asked again.
            if (++close_requests == 1) {
                // Noted at the first request, so 1 load + 3 reloads = 4 shows that the reloads
                // came before it. Returning without exit_loop keeps the loop going, and the run
                // ends only because the request is repeated.
                pages_at_first_request = runtime.pagesLoaded;
                return;
            }
            close_installer(platform);
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(pages_at_first_request, 4) << "the first load and three reloads";
    EXPECT_EQ(close_requests, 2);
    EXPECT_EQ(runtime.allowed.size(), 4u) << "each reload passes the navigation filter";
    EXPECT_TRUE(runtime.cancelled.empty());
    EXPECT_TRUE(runtime.browserExited);
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "the data folder is gone at the end";
}

TEST_F(FakeShellTest, ABrowserProcessThatExitedClosesTheInstallerAtOnceWhenIdle) {
    int close_requests = 0;
    // Unlike a render failure, kind 0 leads to no reload: the first close request is accepted, so
    // one request and one loaded page are expected.
    const int code = run_shell(
        folder, [&](WindowsPlatform&) { runtime.failProcess(0); },
        [&](WindowsPlatform& platform) {
            ++close_requests;
            close_installer(platform);
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(close_requests, 1);
    EXPECT_EQ(runtime.pagesLoaded, 1) << "no reload";
    EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FakeShellTest, WindowMovesReachTheWebView) {
    int moves_after_drag = 0;
    const int code = run_shell(
        folder,
        [&](WindowsPlatform& platform) {
            // Read just before the move, so that position updates from creating the view do not
            // count.
            const int before = runtime.moves;
            SetWindowPos(platform.window(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            // SetWindowPos notifies a window of the same thread before it returns, so the count
            // can be read without pumping.
            moves_after_drag = runtime.moves - before;
            // Posted, not sent, so the close request is handled after this event is finished; it
            // then ends the loop through on_close.
            PostMessageW(platform.window(), WM_CLOSE, 0, 0);
        },
        [&](WindowsPlatform& platform) { close_installer(platform); });
    EXPECT_EQ(code, 0);
    // At least one, because a single move may be reported more than once.
    EXPECT_GE(moves_after_drag, 1);
}

}  // namespace
}  // namespace harrow
