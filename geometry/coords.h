#pragma once
// The two global spaces: screen space (origin bottom left of the primary display,
// y up) and accessibility space (origin top left, y down). One flip converts
// either way.

#include "platform/types.h"

namespace tessadex::Coords {

// Height of the primary display's frame, 0 with no display; read on every use.
double primaryHeight();
Rect flip(const Rect& rect);
Point flip(const Point& point);

} // namespace tessadex::Coords
