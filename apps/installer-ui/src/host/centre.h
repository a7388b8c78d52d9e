#pragma once

#include <algorithm>

namespace harrow {

inline constexpr int window_width = 940;
inline constexpr int window_height = 620;

struct LogicalPoint {
    double x = 0;
    double y = 0;
};

// Centres the fixed-size window on a monitor of the given physical size and scale (DPI / 96),
// in logical pixels. A monitor smaller than the window puts it at the origin.
inline LogicalPoint centre_offset(double monitor_width, double monitor_height, double scale) {
    if (!(scale > 0)) scale = 1;
    return {std::max(0.0, monitor_width / scale - window_width) * 0.5,
            std::max(0.0, monitor_height / scale - window_height) * 0.5};
}

}  // namespace harrow
