#pragma once
// Stored unit rectangles: the clamp that keeps a zone on its display, and the grid
// zones are drawn on. Part of zone geometry by name, kept here because normalising the
// configuration needs the clamp and the configuration sits below geometry.

#include "platform/types.h"

namespace tessadex::Geometry {

Rect clampNormalized(const Rect& r);

// The grid step, in unit coordinates: 2.5 % of the display.
inline constexpr double grid = 0.025;
// Rounds to the grid, halves away from zero, in double precision throughout, then
// to four decimals.
double snapToGrid(double v);

} // namespace tessadex::Geometry
