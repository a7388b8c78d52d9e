/*
 * Checks how compare_to_installed ranks one version text against the installed one, including the
 * texts it must decline to rank. A single table drives the test, and each failure prints the pair
 * compared.
 */
#include <gtest/gtest.h>

#include "engine/product_version.h"

namespace harrow {
namespace {

// Numbers, not text: "1.10" is newer than "1.9", and "1.5" is "1.5.0.0".
TEST(ProductVersion, ComparesAllFourFieldsAsNumbers) {
    const struct {
        const char* mine;
        const char* installed;
        VersionStanding standing;
    } cases[] = {
        {"1.4.2.0", "1.5.0", VersionStanding::Older},
        {"1.9.0.0", "1.10.0", VersionStanding::Older},
        {"1.5.0.0", "1.5.0.1", VersionStanding::Older},
        {"1.5.0.0", "1.5", VersionStanding::Same},
        {"1.5.0.0", "1.5.0.0", VersionStanding::Same},
        {"01.5.0.0", "1.5.0", VersionStanding::Same},
        {"2.0.0.0", "1.65535.65535.65535", VersionStanding::Newer},
        {"1.10.0.0", "1.9.9", VersionStanding::Newer},
        {"1.5.0.0", "", VersionStanding::Unreadable},
        {"1.5.0.0", "1.5.0-beta", VersionStanding::Unreadable},
        {"1.5.0.0", "v1.5", VersionStanding::Unreadable},
        {"1.5.0.0", "1..5", VersionStanding::Unreadable},
        {"1.5.0.0", "1.5.", VersionStanding::Unreadable},
        {"1.5.0.0", "1.5.0.0.1", VersionStanding::Unreadable},
        {"1.5.0.0", "1.65536", VersionStanding::Unreadable},
        {"1.5.0.0", "1.99999999999999999999", VersionStanding::Unreadable},
        {"1.5.0.0", " 1.5", VersionStanding::Unreadable},
        {"1.5.0.0", "-1.5", VersionStanding::Unreadable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compare_to_installed(c.mine, c.installed), c.standing) << c.mine << " against " << c.installed;
}

}  // namespace
}  // namespace harrow
