#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/centre.h"

namespace harrow {
namespace {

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

}  // namespace
}  // namespace harrow
