#pragma once
// The two global spaces: screen space (origin bottom left of the primary display,
// y up) and accessibility space (origin top left, y down). One flip converts
// either way.

#include "platform/displays.h"
#include "platform/types.h"

namespace tessadex {

class Coords {
public:
    explicit Coords(const platform::DisplayService& displays) : displays_(displays) {}

    // Height of the primary display's frame, 0 with no display; read on every use.
    double primaryHeight() const;
    Rect flip(const Rect& rect) const;
    Point flip(const Point& point) const;

private:
    const platform::DisplayService& displays_;
};

} // namespace tessadex
