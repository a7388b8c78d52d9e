// The web view's rules that need no runtime: the navigation filter, the step time-out taken from
// the environment, and what a failed process of the runtime leads to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/webview2/web_view_rules.h"
#include "windows/webview2/webview2_abi.h"

namespace harrow {
namespace {

TEST(NavigationFilter, OnlyTheBuiltInDocumentsOwnUriPasses) {
    const std::wstring page = L"data:text/html;charset=utf-8;base64,PGh0bWw+";
    NavigationFilter filter;
    // Nothing may load before the host loads the page.
    EXPECT_FALSE(filter.allow(L"about:blank"));
    filter.arm();
    EXPECT_TRUE(filter.allow(page)) << "the page's own first load";

    struct Case {
        std::wstring uri;
        bool allowed;
    };
    const Case later[] = {
        {page, true},  // a reload, or the host loading the page again
        {L"data:text/html,<script>window.ipc.postMessage('{}')</script>", false},
        {L"DATA:text/html;charset=utf-8;base64,PGh0bWw+", false},
        {page + L"#x", false},
        {page.substr(0, page.size() - 1), false},
        {L"https://example.com/", false},
        {L"about:blank", false},
        {L"file:///C:/Windows/win.ini", false},
        {L"", false},
    };
    for (const auto& c : later) {
        EXPECT_EQ(filter.allow(c.uri), c.allowed) << std::string(c.uri.begin(), c.uri.end());
    }
}

TEST(NavigationFilter, TakesWhateverUriTheRuntimeGivesThePage) {
    // Whether the runtime reports the in-memory page as data: or about:blank is its own affair.
    NavigationFilter filter;
    filter.arm();
    EXPECT_TRUE(filter.allow(L"about:blank"));
    EXPECT_TRUE(filter.allow(L"about:blank"));
    EXPECT_FALSE(filter.allow(L"data:text/html,x"));
}

TEST(StepTimeout, ComesFromTheVariableWhenItIsAPositiveDecimalNumber) {
    struct Case {
        const wchar_t* value;
        DWORD expected;
    };
    const Case cases[] = {
        {nullptr, 60'000},
        {L"", 60'000},
        {L"1500", 1500},
        {L"1", 1},
        {L"4294967294", 4294967294u},
        {L"4294967295", 60'000},  // would mean no time-out at all
        {L"99999999999999999999", 60'000},
        {L"0", 60'000},
        {L"-5", 60'000},
        {L"+5", 60'000},
        {L" 5", 60'000},
        {L"5s", 60'000},
        {L"0x10", 60'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(step_timeout_ms(c.value), c.expected)
            << (c.value ? std::string(c.value, c.value + wcslen(c.value)) : "unset");
    }
}

TEST(ProcessFailure, RenderFailuresReloadThreeTimesBrowserExitCloses) {
    using enum ProcessFailureAction;
    struct Case {
        std::int32_t kind;
        std::vector<ProcessFailureAction> afterReloads;  // for 0, 1, 2, 3 reloads so far
    };
    const Case cases[] = {
        {webview2::ProcessFailedBrowserExited, {Close, Close, Close, Close}},
        {webview2::ProcessFailedRenderExited, {ReloadPage, ReloadPage, ReloadPage, Close}},
        {webview2::ProcessFailedRenderUnresponsive, {ReloadPage, ReloadPage, ReloadPage, Close}},
        {webview2::ProcessFailedFrameRenderExited, {Ignore, Ignore, Ignore, Ignore}},
        {6, {Ignore, Ignore, Ignore, Ignore}},   // GPU process: the runtime starts another
        {42, {Ignore, Ignore, Ignore, Ignore}},  // a kind newer than this program
    };
    for (const auto& c : cases) {
        for (int reloads = 0; reloads < 4; ++reloads) {
            EXPECT_EQ(process_failure_action(c.kind, reloads), c.afterReloads[reloads])
                << "kind " << c.kind << " after " << reloads << " reloads";
        }
    }
}

}  // namespace
}  // namespace harrow
