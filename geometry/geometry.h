#pragma once
// Zone geometry: a zone's unit rectangle to a window frame with the gap, the zone or
// span of zones under the pointer, the zone a window occupies, and windows taken as
// zones. Clamping stored unit rectangles and the grid are in config/unit_rect.h,
// beside the normalisation that uses them.

#include "config/model.h"
#include "config/unit_rect.h"
#include "platform/displays.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessadex {

struct ZoneTarget {
    std::vector<std::int64_t> indices; // zero-based, ascending
    Rect rect;                         // unit rectangle to fill
    bool operator==(const ZoneTarget&) const = default;
};

namespace Geometry {

inline constexpr Rect fullScreen{0, 0, 1, 1};
inline constexpr double topStrip = 36;
inline constexpr double spanThreshold = 40;
inline constexpr double edgeEpsilon = 0.005;

// A zone's frame on the display, in whole pixels.
Rect frame(const Rect& normalized, const platform::Screen& screen, double gap);
Point normalizedPoint(const Point& p, const platform::Screen& screen);
std::optional<ZoneTarget> target(const Point& p, const platform::Screen& screen, const ZoneLayout& layout);

// The zone (zero-based) whose frame with the gap a window frame overlaps most, ties to the lower number; none when it
// overlaps no zone.
std::optional<std::size_t> occupiedZone(const Rect& window, const platform::Screen& screen, const ZoneLayout& layout,
                                        double gap);
// Window frames as zones of the display: unit rectangles of its
// visible frame with their edges on the grid, inside the display, left to right then
// top to bottom. Rectangles that vanish on the grid are left out, and each rectangle
// comes once.
std::vector<Rect> unitRects(const std::vector<Rect>& windows, const platform::Screen& screen);

} // namespace Geometry
} // namespace tessadex
