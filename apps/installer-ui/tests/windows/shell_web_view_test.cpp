// The shell against a fake WebView2 runtime (webview2/fake_webview2.h): failed processes of the
// runtime handled in the loop, window moves reaching the web view, and the end of the run waiting
// for the browser before the data folder goes. Every case also checks that the program released
// every runtime object it was given.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <utility>

#include "webview2/fake_webview2.h"
#include "windows/webview2/message_pump.h"
#include "windows/windows_platform.h"

namespace harrow {
namespace {

namespace fake = webview2::fake;

void pump_for(DWORD milliseconds) {
    (void)pump_messages_until([] { return false; }, milliseconds);
}

// The shell: failed processes handled in the loop, and the data folder removed at the end.
class FakeShellTest : public testing::Test {
protected:
    void SetUp() override {
        fake::current_runtime = &runtime;
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        folder = std::wstring(temp) + L"harrow-fake-webview-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
        CreateDirectoryW((folder + L"\\EBWebView").c_str(), nullptr);
        HANDLE file = CreateFileW((folder + L"\\EBWebView\\Local State").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    WindowsPlatform platform(fake::create_environment);
    EXPECT_TRUE(platform.create_window().has_value());
    auto built = platform.create_web_view(fake::page_setup(folder));
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error());
    platform.sender()->post(app_event::Minimize{});
    bool first = true;
    return platform.run_loop(
        [&](AppEvent) {
            if (std::exchange(first, false)) {
                on_first_event(platform);
            }
        },
        [&] { on_close(platform); });
}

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
                runtime.failProcess(i % 2 == 0 ? 1 : 2);
            }
        },
        [&](WindowsPlatform& platform) {
            // The first request comes while a run is going on and is refused; it is asked again.
            if (++close_requests == 1) {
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
            const int before = runtime.moves;
            SetWindowPos(platform.window(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            moves_after_drag = runtime.moves - before;
            PostMessageW(platform.window(), WM_CLOSE, 0, 0);
        },
        [&](WindowsPlatform& platform) { close_installer(platform); });
    EXPECT_EQ(code, 0);
    EXPECT_GE(moves_after_drag, 1);
}

}  // namespace
}  // namespace harrow
