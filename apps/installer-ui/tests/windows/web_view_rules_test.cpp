// The web view's rules that need no runtime: the step time-out taken from the environment.
#include <gtest/gtest.h>

#include <string>

#include "windows/web_view_rules.h"

namespace harrow {
namespace {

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

}  // namespace
}  // namespace harrow
