// The web view against a fake WebView2 runtime (fake_webview2.h): the page's first load, the
// navigation filter in place, failed processes of the runtime posted to the parent window, and the
// end waiting for the browser. Every case also checks that the program released every runtime
// object it was given. The parent is a plain window of the test's own: the web view knows nothing
// of the installer's window.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_webview2.h"
#include "windows/webview2/message_pump.h"
#include "windows/webview2/web_view.h"

namespace harrow {
namespace {

namespace fake = webview2::fake;

constexpr UINT failed_message = WM_APP + 2;

void pump_until(const std::function<bool()>& done, DWORD milliseconds = 5000) {
    (void)pump_messages_until(done, milliseconds);
}

void pump_for(DWORD milliseconds) {
    (void)pump_messages_until([] { return false; }, milliseconds);
}

// The web view's parent: a message-only window that records the process failures posted to it.
class FailureRecorder {
public:
    FailureRecorder() {
        static const ATOM window_class = [] {
            WNDCLASSEXW description{};
            description.cbSize = sizeof(description);
            description.lpfnWndProc = procedure;
            description.hInstance = GetModuleHandleW(nullptr);
            description.lpszClassName = L"HarrowWebViewTestParent";
            return RegisterClassExW(&description);
        }();
        window = CreateWindowExW(0, MAKEINTATOM(window_class), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    FailureRecorder(const FailureRecorder&) = delete;
    FailureRecorder& operator=(const FailureRecorder&) = delete;
    ~FailureRecorder() { DestroyWindow(window); }

    HWND window = nullptr;
    std::vector<int> kinds;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<FailureRecorder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == failed_message && self != nullptr) {
            self->kinds.push_back(static_cast<int>(wparam));
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
};

// One fake runtime and one parent window per test.
class FakeRuntimeTest : public testing::Test {
protected:
    void SetUp() override {
        fake::current_runtime = &runtime;
        ASSERT_NE(failures.window, nullptr);
    }
    void TearDown() override {
        // Whatever the runtime still had to deliver (the browser's exit) arrives, then nothing of
        // it may be left.
        pump_for(100);
        EXPECT_EQ(fake::live_objects.load(), 0) << "runtime objects the program did not release";
        fake::current_runtime = nullptr;
    }

    Result<void> start(WebView& view, DWORD timeout_ms = 5000) {
        return view.start(failures.window, fake::page_setup(), failed_message, timeout_ms);
    }
    // A fresh runtime for one case of a table.
    fake::Runtime& fresh_runtime() {
        cases.push_back(std::make_unique<fake::Runtime>());
        fake::current_runtime = cases.back().get();
        return *cases.back();
    }

    fake::Runtime runtime;
    std::vector<std::unique_ptr<fake::Runtime>> cases;
    FailureRecorder failures;
};

TEST_F(FakeRuntimeTest, StartLoadsThePageAndOnlyItsOwnUriMayLoadAgain) {
    {
        WebView view(fake::create_environment);
        ASSERT_TRUE(start(view).has_value());
        ASSERT_EQ(runtime.allowed.size(), 1u);
        const std::wstring document_uri = runtime.allowed[0];

        runtime.navigate(L"data:text/html,<script>ipc.postMessage('{}')</script>");
        runtime.navigate(L"https://example.com/");
        runtime.navigate(document_uri);  // a reload
        view.reload_page();              // the host loading the page again
        pump_until([&] { return runtime.allowed.size() == 3 && runtime.cancelled.size() == 2; });
        EXPECT_EQ(runtime.allowed, (std::vector<std::wstring>{document_uri, document_uri, document_uri}));
        EXPECT_EQ(runtime.cancelled.size(), 2u);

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
        view.release();
        pump_for(50);
    }
}

TEST_F(FakeRuntimeTest, AFailedProcessAfterTheLoadIsPostedToTheWindowNotHandledInside) {
    WebView view(fake::create_environment);
    ASSERT_TRUE(start(view).has_value());
    runtime.failProcess(1);
    pump_until([&] { return !failures.kinds.empty(); });
    EXPECT_EQ(failures.kinds, std::vector<int>{1});
    EXPECT_EQ(runtime.pagesLoaded, 1) << "the web view itself never reloads";
}

TEST_F(FakeRuntimeTest, TheEndWaitsForTheBrowserToExit) {
    for (const bool can_tell : {true, false}) {
        SCOPED_TRACE(can_tell ? "runtime reports the exit" : "runtime cannot tell");
        fake::Runtime& runtime = fresh_runtime();
        runtime.hasEnvironment5 = can_tell;
        WebView view(fake::create_environment);
        ASSERT_TRUE(start(view).has_value());
        view.release();
        const ULONGLONG deadline = GetTickCount64() + 5000;
        view.wait_for_browser_exit(deadline);
        EXPECT_LT(GetTickCount64(), deadline) << "never waits beyond the deadline, and here not up to it";
        if (can_tell) {
            EXPECT_TRUE(runtime.browserExited);
        }
        pump_for(50);
    }
}

}  // namespace
}  // namespace harrow
