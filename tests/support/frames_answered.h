#pragma once
// A frame write whose answer comes before the call returns, as the simulated desktop
// and X11 give it: the answer, or none when it did not come at once.

#include "platform/windows.h"

#include <optional>
#include <vector>

namespace tessadex::testing_support {

inline std::optional<std::vector<bool>> framesAnswered(platform::WindowService& windows,
                                                       std::vector<platform::FrameRequest> requests) {
    std::optional<std::vector<bool>> answered;
    windows.setFrames(std::move(requests), [&answered](std::vector<bool> there) { answered = std::move(there); });
    return answered;
}

} // namespace tessadex::testing_support
