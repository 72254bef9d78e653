#pragma once
// What the window commands and the shortcuts ask of the zone-share session: share a
// zone of a display (or stop when that very zone is already shared), and stop.

#include "platform/displays.h"

#include <cstdint>

namespace tessadex {

class ZoneShareControl {
public:
    virtual ~ZoneShareControl() = default;
    // Zone index counted from 0. Starts sharing that zone of the display, or stops
    // when the same zone index of a display with the same key is shared now.
    virtual void toggle(std::int64_t zoneIndex, const platform::Screen& screen) = 0;
    virtual void stop() = 0;
};

} // namespace tessadex
