#include "geometry/geometry.h"

#include <algorithm>
#include <tuple>

// Windows against zones: the zone a window is in, and windows turned into zones.

namespace tessadex::Geometry {

namespace {

double overlapArea(const Rect& a, const Rect& b) {
    const auto common = intersection(a, b);
    return common ? common->w() * common->h() : 0;
}

// Onto the grid, then into the display.
double gridEdge(double v) { return std::clamp(snapToGrid(v), 0.0, 1.0); }

} // namespace

std::optional<std::size_t> occupiedZone(const Rect& window, const platform::Screen& screen, const ZoneLayout& layout,
                                        double gap) {
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < layout.zones.size(); ++i) {
        const double area = overlapArea(window, frame(layout.zones[i].rect, screen, gap));
        // Strictly larger only: ties stay with the lower number.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

std::vector<Rect> unitRects(const std::vector<Rect>& windows, const platform::Screen& screen) {
    const Rect& v = screen.visibleFrame;
    std::vector<Rect> rects;
    if (!(v.w() > 0 && v.h() > 0)) return rects;
    for (const Rect& w : windows) {
        // Unit rectangles run y down from the top of the visible frame.
        const double left = gridEdge((w.minX() - v.minX()) / v.w());
        const double right = gridEdge((w.maxX() - v.minX()) / v.w());
        const double top = gridEdge((w.minY() - v.minY()) / v.h());
        const double bottom = gridEdge((w.maxY() - v.minY()) / v.h());
        if (!(right > left && bottom > top)) continue;
        // Edges on the grid make sizes on it; snapping again drops the rounding noise.
        const Rect r{left, top, snapToGrid(right - left), snapToGrid(bottom - top)};
        if (std::find(rects.begin(), rects.end(), r) == rects.end()) rects.push_back(r);
    }
    std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) {
        return std::tuple(a.minX(), a.minY()) < std::tuple(b.minX(), b.minY());
    });
    return rects;
}

} // namespace tessadex::Geometry
