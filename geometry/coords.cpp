#include "geometry/coords.h"

#include "platform/platform.h"

namespace tessadex::Coords {

double primaryHeight() {
    // Never cached: a display change between two calls must be seen at once.
    const auto screens = platform::current().displays.screens();
    return screens.empty() ? 0 : screens.front().frame.h();
}

Rect flip(const Rect& rect) {
    return Rect{rect.minX(), primaryHeight() - rect.maxY(), rect.w(), rect.h()};
}

Point flip(const Point& point) { return Point{point.x, primaryHeight() - point.y}; }

} // namespace tessadex::Coords
