/*
 * A Clock without state of its own, answering from the system's time.
 */
#pragma once

#include "platform/clock.h"

namespace tessadex::platform {

class SystemClock : public Clock {
public:
    double now() const override;
};

} // namespace tessadex::platform
