#include "geometry/coords.h"

namespace tessadex {

double Coords::primaryHeight() const {
    // Never cached: a display change between two calls must be seen at once.
    const auto screens = displays_.screens();
    return screens.empty() ? 0 : screens.front().frame.h();
}

Rect Coords::flip(const Rect& rect) const {
    return Rect{rect.minX(), primaryHeight() - rect.maxY(), rect.w(), rect.h()};
}

Point Coords::flip(const Point& point) const { return Point{point.x, primaryHeight() - point.y}; }

} // namespace tessadex
