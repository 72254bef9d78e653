/*
 * Clamps rectangles into the unit square, at least one grid step a side, and rounds values to that
 * grid.
 */
#include "config/unit_rect.h"

#include <algorithm>
#include <cmath>

namespace tessadex::Geometry {

Rect clampNormalized(const Rect& r) {
    // NaN fails the comparison and becomes 0.
    double x = std::min(0.975, r.minX() > 0 ? r.minX() : 0.0);
    double y = std::min(0.975, r.minY() > 0 ? r.minY() : 0.0);
    double width = std::max(0.025, r.w());
    double height = std::max(0.025, r.h());
    // With x 0.9 and width 0.5 the width shrinks to about 0.1; x stays put.
    if (1 - x < width) width = 1 - x;
    if (1 - y < height) height = 1 - y;
    if (!std::isfinite(x)) x = 0;
    if (!std::isfinite(y)) y = 0;
    return Rect{x, y, width, height};
}

double snapToGrid(double v) {
    // std::round rounds halves away from zero.
    const double a = std::round(v / grid);
    const double b = a * grid;
    return std::round(b * 10000) / 10000;
}

} // namespace tessadex::Geometry
