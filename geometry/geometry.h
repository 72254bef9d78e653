#pragma once
// Zone geometry: a zone's unit rectangle to a window frame with the gap, and the zone
// or span of zones under the pointer. Clamping stored unit rectangles is in
// config/unit_rect.h, beside the normalisation that uses it.

#include "config/model.h"
#include "config/unit_rect.h"
#include "platform/displays.h"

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

// A frame in screen space, whole points.
Rect frame(const Rect& normalized, const platform::Screen& screen, double gap);
Point normalizedPoint(const Point& p, const platform::Screen& screen);
std::optional<ZoneTarget> target(const Point& p, const platform::Screen& screen, const ZoneLayout& layout);

} // namespace Geometry
} // namespace tessadex
