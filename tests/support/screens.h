#pragma once
// A numbered external display for tests: vendor 16, model and serial its number,
// so its key is "16-<n>-<n>".

#include "platform/sim/sim_desktop.h"

#include <cstdint>
#include <string>

namespace tessadex::testing_support {

inline platform::Screen numberedDisplay(Rect frame, Rect visibleFrame, std::string name, std::uint32_t number) {
    auto s = sim::makeScreen(frame, visibleFrame, std::move(name), number);
    s.vendor = 16;
    s.model = number;
    s.serial = number;
    return s;
}

} // namespace tessadex::testing_support
