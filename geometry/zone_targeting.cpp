#include "geometry/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

// Runs on every mouse movement of a drag: the visible frame is the only thing read
// from the display, the zones are walked at most three times, and the index list is
// the only allocation.

namespace tessadex::Geometry {

namespace {

ZoneTarget span(std::size_t a, std::size_t b, const std::vector<Zone>& zones) {
    const auto lo = std::min(a, b);
    const auto hi = std::max(a, b);
    return ZoneTarget{{static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi)},
                      unionRect(zones[a].rect, zones[b].rect)};
}

bool contains(const Rect& r, const Point& q) {
    return r.minX() <= q.x && q.x <= r.maxX() && r.minY() <= q.y && q.y <= r.maxY();
}

// Euclidean distance in unit coordinates; 0 inside the rectangle.
double distance(const Rect& r, const Point& q) {
    const double dx = std::max({r.minX() - q.x, q.x - r.maxX(), 0.0});
    const double dy = std::max({r.minY() - q.y, q.y - r.maxY(), 0.0});
    return std::sqrt(dx * dx + dy * dy);
}

// Whether zone z shares an edge with a near enough to q for the two to be joined.
bool joins(const Rect& a, const Rect& z, const Point& q, double sx, double sy) {
    // Side by side: the shared vertical edge must be long enough and level with q.
    const double top = std::max(a.minY(), z.minY());
    const double bottom = std::min(a.maxY(), z.maxY());
    if (bottom - top > 0.01 && top <= q.y && q.y <= bottom) {
        if (std::abs(a.maxX() - z.minX()) < edgeEpsilon && std::abs(q.x - a.maxX()) < sx) return true;
        if (std::abs(a.minX() - z.maxX()) < edgeEpsilon && std::abs(q.x - a.minX()) < sx) return true;
    }
    // One above the other, the same test turned by a quarter.
    const double left = std::max(a.minX(), z.minX());
    const double right = std::min(a.maxX(), z.maxX());
    if (right - left > 0.01 && left <= q.x && q.x <= right) {
        if (std::abs(a.maxY() - z.minY()) < edgeEpsilon && std::abs(q.y - a.maxY()) < sy) return true;
        if (std::abs(a.minY() - z.maxY()) < edgeEpsilon && std::abs(q.y - a.minY()) < sy) return true;
    }
    return false;
}

} // namespace

std::optional<ZoneTarget> target(const Point& p, const platform::Screen& screen, const ZoneLayout& layout) {
    const auto& zones = layout.zones;
    if (zones.empty()) return std::nullopt;
    const std::size_t n = zones.size();
    const Rect& v = screen.visibleFrame;

    // Near the top of the display (or in a panel above it): the whole display.
    if (p.y <= v.minY() + topStrip) {
        ZoneTarget whole{std::vector<std::int64_t>(n), fullScreen};
        for (std::size_t i = 0; i < n; ++i) whole.indices[i] = static_cast<std::int64_t>(i);
        return whole;
    }

    const Point q = normalizedPoint(p, screen);

    // The smallest zone holding the pointer, so a zone nested in a larger one can
    // still be reached; equal areas go to the lower index.
    std::size_t base = n;
    double baseArea = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Rect& r = zones[i].rect;
        if (!contains(r, q)) continue;
        const double area = r.w() * r.h();
        if (base == n || area < baseArea) {
            base = i;
            baseArea = area;
        }
    }

    if (base == n) {
        // Over no zone: the nearest one, ties to the lower index.
        base = 0;
        if (n > 1) {
            double nearest = distance(zones[0].rect, q);
            for (std::size_t i = 1; i < n; ++i) {
                const double d = distance(zones[i].rect, q);
                if (d < nearest) {
                    nearest = d;
                    base = i;
                }
            }
        }
    }

    // The span threshold is in points; convert it per axis, since a unit step is a
    // different number of points across and down.
    const double sx = spanThreshold / std::max(1.0, v.w());
    const double sy = spanThreshold / std::max(1.0, v.h());
    const Rect& a = zones[base].rect;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == base) continue;
        if (joins(a, zones[i].rect, q, sx, sy)) return span(base, i, zones);
    }
    return ZoneTarget{{static_cast<std::int64_t>(base)}, a};
}

} // namespace tessadex::Geometry
