/*
 * Pins down two readings of text: the exit code a log reports in its last line, and the run number
 * inside a log file's name. Both functions are handed plain strings, so the tests need no files or
 * processes.
 */
#include <gtest/gtest.h>

#include "engine/core_log.h"

namespace harrow {
namespace {

// Only a whole last line in the core's own words counts: a run that was killed, or whose log was
// cut off mid-line, has reported nothing, whatever its earlier lines said.
TEST(CoreLog, OnlyAWholeLastLineReportsTheOutcome) {
    const std::string started = "2026-12-18 01:00:00 core: installation core 1.0 started\r\n";
    // The digits must fill the rest of the line: an empty number, "0x", "-1" and 99999999999, too
    // large for a 32-bit int, give nullopt instead of a partly read value. A lone \n ends a line
    // as well as \r\n does.
    const struct {
        std::string log;
        std::optional<int> code;
    } cases[] = {
        {started + "2026-12-18 01:00:09 core: ended with exit code 0\r\n", 0},
        {started + "2026-12-18 01:00:09 core: ended with exit code 5\r\n", 5},
        {"2026-12-18 01:00:09 core: ended with exit code 4\n", 4},
        {"2026-12-18 01:00:09 uninstaller: ended with exit code 0\r\n", 0},
        {started, std::nullopt},
        {"", std::nullopt},
        {started + "2026-12-18 01:00:09 core: ended with exit code 0", std::nullopt},
        {started + "2026-12-18 01:00:09 core: ended with exit code \r\n", std::nullopt},
        {started + "2026-12-18 01:00:09 core: ended with exit code 0x\r\n", std::nullopt},
        {started + "2026-12-18 01:00:09 core: ended with exit code -1\r\n", std::nullopt},
        {started + "2026-12-18 01:00:09 core: ended with exit code 99999999999\r\n", std::nullopt},
        {"2026-12-18 01:00:09 core: ended with exit code 0\r\n" + started, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(reported_exit_code(c.log), c.code) << c.log;
}

TEST(CoreLog, RunNumbersComeFromTheCallersNames) {
    const std::string prefix = "corvane-installer-4242-";
    EXPECT_EQ(run_number_of("corvane-installer-4242-3.status.log", prefix), 3ul);
    EXPECT_EQ(run_number_of("corvane-installer-4242-12.status.log", prefix), 12ul);
    // Between the prefix and ".status.log" there must be digits alone, and 42420 does not pass for
    // 4242. Ten digits are refused too, although 1234567890 would fit an unsigned long.
    for (const char* other : {"corvane-installer-4242-.status.log", "corvane-installer-4242-3.status",
                              "corvane-installer-42420-3.status.log", "corvane-installer-4242-3x.status.log",
                              "corvane-installer-4242-1234567890.status.log", "other-3.status.log"})
        EXPECT_FALSE(run_number_of(other, prefix)) << other;
}

}  // namespace
}  // namespace harrow
