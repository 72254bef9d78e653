#pragma once
// What the zone overlay shows, as a drawing: the display dimmed, every zone
// outlined with its number, and the target highlighted on top, labelled with the
// numbers of the zones it covers.

#include "platform/panels.h"
#include "platform/types.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessadex {

class ZoneOverlayView {
public:
    // Font size of a label centred in the rectangle: 0.18 of its smaller side,
    // kept within 18 to 64 points.
    static double labelFontSize(const Rect& rect);

    // In the view's coordinates.
    std::vector<Rect> zones;            // in layout order
    std::optional<Rect> highlight;      // the target's frame
    std::set<std::int64_t> highlighted; // the target's zone indices, from 0

    // The drawing for a view of these bounds.
    platform::Drawing draw(const Rect& bounds, const platform::TextMeasurer& measurer) const;

    bool operator==(const ZoneOverlayView&) const = default;
};

} // namespace tessadex
