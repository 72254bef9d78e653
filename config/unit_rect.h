#pragma once
// Stored unit rectangles: the clamp that keeps a zone on its display. Part of zone
// geometry by name, kept here because normalising the configuration needs it and the
// configuration sits below geometry.

#include "platform/types.h"

namespace tessadex::Geometry {

Rect clampNormalized(const Rect& r);

} // namespace tessadex::Geometry
