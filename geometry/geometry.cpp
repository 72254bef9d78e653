#include "geometry/geometry.h"

#include <algorithm>
#include <cmath>

namespace tessadex::Geometry {

Rect frame(const Rect& normalized, const platform::Screen& screen, double gap) {
    // Unit rectangles run y down from the top of the visible frame, as the screen does.
    const Rect& v = screen.visibleFrame;
    const double left = v.minX() + v.w() * normalized.minX();
    const double right = v.minX() + v.w() * normalized.maxX();
    const double top = v.minY() + v.h() * normalized.minY();
    const double bottom = v.minY() + v.h() * normalized.maxY();

    // A full gap against the display edge, half a gap against a neighbour: two
    // touching zones then end up one gap apart, like the outer margin.
    const double full = gap;
    const double half = gap * 0.5;
    const double leftInset = normalized.minX() <= 0.001 ? full : half;
    const double rightInset = normalized.maxX() >= 0.999 ? full : half;
    const double topInset = normalized.minY() <= 0.001 ? full : half;
    const double bottomInset = normalized.maxY() >= 0.999 ? full : half;

    const double x0 = left + leftInset;
    const double y1 = bottom - bottomInset;
    // The minimum size grows the frame right and up: its left and bottom edges stay put.
    const double width0 = std::max(50.0, (right - rightInset) - x0);
    const double height0 = std::max(50.0, y1 - (top + topInset));

    // Whole pixels only at the very end, so rounding errors never accumulate.
    return Rect{std::round(x0), std::round(y1) - std::round(height0), std::round(width0), std::round(height0)};
}

Point normalizedPoint(const Point& p, const platform::Screen& screen) {
    const Rect& v = screen.visibleFrame;
    if (!(v.w() > 0 && v.h() > 0)) return Point{0, 0};
    return Point{(p.x - v.minX()) / v.w(), (p.y - v.minY()) / v.h()};
}

} // namespace tessadex::Geometry
