// The Windows shell's window and loop, on a real (Wine) desktop: the window's geometry, the event
// queue's order across threads, the close request and the loop's exit.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/system.h"
#include "host/centre.h"
#include "windows/installer_window.h"
#include "windows/webview2/hresult_text.h"
#include "windows/webview2/message_pump.h"
#include "windows/windows_platform.h"

namespace harrow {
namespace {

// Settles posted moves and wake-ups.
void pump_for(DWORD milliseconds) {
    (void)pump_messages_until([] { return false; }, milliseconds);
}

AppEvent tagged(const std::string& tag) {
    return app_event::Browse{BrowseTarget::Install, tag};
}

std::string tag_of(const AppEvent& event) {
    if (std::holds_alternative<app_event::Close>(event)) {
        return "close";
    }
    const auto* browse = std::get_if<app_event::Browse>(&event);
    return browse != nullptr ? browse->current : "?";
}

TEST(InstallerWindow, IsHiddenFramelessAndHasTheFixedClientSize) {
    auto created = create_installer_window(nullptr);
    ASSERT_TRUE(created.has_value()) << created.error();
    HWND window = *created;

    const UINT dpi = window_dpi(window);
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, MulDiv(window_width, static_cast<int>(dpi), 96));
    EXPECT_EQ(client.bottom - client.top, MulDiv(window_height, static_cast<int>(dpi), 96));
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(outer.right - outer.left, client.right) << "no frame around the client area";

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    EXPECT_FALSE(style & WS_VISIBLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX), 0u) << "no caption, no sizing, no maximise";
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"Harrow Launcher");
    EXPECT_FALSE(IsWindowVisible(window));
    DestroyWindow(window);
}

TEST(InstallerWindow, IsCentredOnItsMonitor) {
    auto created = create_installer_window(nullptr);
    ASSERT_TRUE(created.has_value()) << created.error();
    HWND window = *created;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    // At 100 % the offsets are half of what the monitor has beyond 940 x 620 (1920 x 1080 gives
    // (490, 230)); the display size depends on the Wine server in use, so it is read back.
    ASSERT_EQ(window_dpi(window), 96u);
    const long width = monitor.rcMonitor.right - monitor.rcMonitor.left;
    const long height = monitor.rcMonitor.bottom - monitor.rcMonitor.top;
    ASSERT_GE(width, 940);
    ASSERT_GE(height, 620);

    centre_installer_window(window);
    pump_for(200);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(outer.left, monitor.rcMonitor.left + std::lround((width - 940) * 0.5)) << "monitor width " << width;
    EXPECT_EQ(outer.top, monitor.rcMonitor.top + std::lround((height - 620) * 0.5)) << "monitor height " << height;
    EXPECT_EQ(outer.right - outer.left, 940) << "the move keeps the size";
    EXPECT_FALSE(IsWindowVisible(window)) << "centring does not show the window";
    DestroyWindow(window);
}

TEST(WindowsLoop, KeepsEachSendersOrderAndEndsWithTheExitCode) {
    WindowsPlatform platform;
    ASSERT_TRUE(platform.create_window().has_value());
    auto sender = platform.sender();
    constexpr int per_thread = 300;

    std::vector<std::string> seen;
    std::vector<std::thread> workers;
    for (char name : {'a', 'b'}) {
        workers.emplace_back([sender, name] {
            for (int i = 0; i < per_thread; ++i) {
                // Built in place: GCC 12's -O3 reports a false -Wrestrict on an inlined operator+.
                std::string tag(1, name);
                tag += std::to_string(i);
                sender->post(tagged(tag));
            }
        });
    }
    const int code = platform.run_loop(
        [&](AppEvent event) {
            seen.push_back(tag_of(event));
            if (seen.size() == 2 * per_thread) {
                platform.exit_loop(7);
            }
        },
        [] {});
    for (auto& worker : workers) {
        worker.join();
    }

    EXPECT_EQ(code, 7);
    ASSERT_EQ(seen.size(), 2u * per_thread);
    int next_a = 0;
    int next_b = 0;
    for (const auto& tag : seen) {
        int& next = tag[0] == 'a' ? next_a : next_b;
        EXPECT_EQ(tag.substr(1), std::to_string(next)) << "out of order: " << tag;
        ++next;
    }
    EXPECT_FALSE(sender->post(tagged("late"))) << "the loop has ended";
}

TEST(WindowsLoop, StopsAfterTheEventThatAskedToExit) {
    WindowsPlatform platform;
    ASSERT_TRUE(platform.create_window().has_value());
    auto sender = platform.sender();
    // Posted during start-up, before the loop runs: they wait for it.
    for (const char* tag : {"first", "second", "third"}) {
        sender->post(tagged(tag));
    }
    pump_for(100);

    std::vector<std::string> seen;
    const int code = platform.run_loop(
        [&](AppEvent event) {
            seen.push_back(tag_of(event));
            platform.exit_loop(0);
        },
        [] {});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, std::vector<std::string>{"first"});
}

TEST(WindowsLoop, NestedLoopsDoNotHandTheHostASecondEvent) {
    // The folder picker runs its own message loop inside the host's handling of "browse"; an event
    // arriving meanwhile must wait until that handling is over.
    WindowsPlatform platform;
    ASSERT_TRUE(platform.create_window().has_value());
    auto sender = platform.sender();
    sender->post(tagged("browse"));

    std::vector<std::string> seen;
    bool nested = false;
    const int code = platform.run_loop(
        [&](AppEvent event) {
            EXPECT_FALSE(nested) << "re-entered with " << tag_of(event);
            seen.push_back(tag_of(event));
            if (seen.size() == 1) {
                nested = true;
                sender->post(tagged("progress"));
                PostMessageW(platform.window(), WM_CLOSE, 0, 0);
                pump_for(150);
                nested = false;
            } else if (seen.size() == 3) {
                platform.exit_loop(5);
            }
        },
        [&] { FAIL() << "a close request inside a nested loop goes through the queue"; });
    EXPECT_EQ(code, 5);
    EXPECT_EQ(seen, (std::vector<std::string>{"browse", "progress", "close"}));
}

TEST(WindowsLoop, CloseRequestGoesToTheHostAndLeavesTheWindow) {
    WindowsPlatform platform;
    ASSERT_TRUE(platform.create_window().has_value());
    HWND window = platform.window();
    int close_requests = 0;
    PostMessageW(window, WM_CLOSE, 0, 0);
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    platform.sender()->post(tagged("end"));
    const int code = platform.run_loop(
        [&](AppEvent) {
            EXPECT_TRUE(IsWindow(window)) << "the close request did not destroy the window";
            platform.exit_loop(0);
        },
        [&] { ++close_requests; });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(close_requests, 2);
}

TEST(WindowsPlatform, WebDataBaseIsLocalAppDataEvenWhenEmptyElseTheTemporaryFolder) {
    WindowsPlatform platform;
    wchar_t saved[MAX_PATH] = {};
    const bool had = GetEnvironmentVariableW(L"LOCALAPPDATA", saved, MAX_PATH) != 0;

    SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\Users\\u\\AppData\\Local");
    EXPECT_EQ(platform.web_data_base(), OsPath(L"C:\\Users\\u\\AppData\\Local"));
    SetEnvironmentVariableW(L"LOCALAPPDATA", L"");
    EXPECT_EQ(platform.web_data_base(), OsPath(L""));
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    EXPECT_EQ(platform.web_data_base(), OsPath(temp));

    SetEnvironmentVariableW(L"LOCALAPPDATA", had ? saved : nullptr);
}

// A visible top-level window of this process other than the ones the test made itself.
HWND own_visible_window() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM result) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId() && IsWindowVisible(window)) {
                *reinterpret_cast<HWND*>(result) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST(ElevatedStart, AMissingCoreFailsWithTheSystemTextAndNoErrorBox) {
    // A core file that has gone since the start: the shell must not put up a box of its own (the
    // worker would wait on it while the page shows "installing"), and the page gets the system's
    // text for the error.
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const OsPath missing(std::wstring(temp) + L"harrow-gone-" + std::to_wstring(GetCurrentProcessId()) + L".exe");
    auto system = make_native_system();
    std::atomic<bool> done{false};
    std::string outcome;
    std::thread worker([&] {
        const std::string args[] = {"/S"};
        auto started = system->start_elevated(missing, args);
        outcome = started ? std::string("started") : started.error();
        done = true;
    });
    bool box_shown = false;
    const ULONGLONG deadline = GetTickCount64() + 60'000;
    while (!done && GetTickCount64() < deadline) {
        if (HWND box = own_visible_window()) {
            box_shown = true;
            PostMessageW(box, WM_CLOSE, 0, 0);  // so that the worker can end
        }
        Sleep(20);
    }
    ASSERT_TRUE(done) << "the start did not return";
    worker.join();
    EXPECT_FALSE(box_shown) << "the shell showed an error box";
    EXPECT_EQ(outcome, describe_win32_error(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace harrow
