#pragma once
// Plain geometric values shared by the system and every backend. Rectangles keep
// their four numbers as given; the accessors read the standardised rectangle
// (a negative width or height is made positive by moving the origin).

#include <algorithm>
#include <cmath>
#include <optional>

namespace tessadex {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return width < 0 ? x + width : x; }
    double minY() const { return height < 0 ? y + height : y; }
    double maxX() const { return minX() + std::abs(width); }
    double maxY() const { return minY() + std::abs(height); }
    double w() const { return std::abs(width); }
    double h() const { return std::abs(height); }
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }

    // Exact comparison of origin and size, as the configuration's equality needs.
    bool operator==(const Rect&) const = default;
};

// The common part of two rectangles; none when they do not overlap (touching edges
// give a rectangle of zero width or height, as CoreGraphics does).
inline std::optional<Rect> intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX());
    const double y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX());
    const double y1 = std::min(a.maxY(), b.maxY());
    if (x1 < x0 || y1 < y0) return std::nullopt;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// The rectangle grown by `by` on every side (shrunk for a negative amount).
inline Rect outset(const Rect& r, double by) {
    return Rect{r.minX() - by, r.minY() - by, r.w() + 2 * by, r.h() + 2 * by};
}

// The smallest rectangle holding both.
inline Rect unionRect(const Rect& a, const Rect& b) {
    const double x0 = std::min(a.minX(), b.minX());
    const double y0 = std::min(a.minY(), b.minY());
    return Rect{x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

// Whether the point lies in the rectangle, its left and top edges in and its right and
// bottom edges out: a point on the edge two rectangles share belongs to the one right
// of it or below it.
inline bool mouseInRect(const Point& p, const Rect& r) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

} // namespace tessadex
