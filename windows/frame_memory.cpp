/*
 * Keeps one frame per window in a small list, from the first remember() until take() hands it out
 * or the window closes.
 */
#include "windows/frame_memory.h"

#include <algorithm>

namespace tessadex {

FrameMemory::FrameMemory(platform::WindowService& windows)
    : closed_(windows.observeWindowClosed([this](platform::WindowId window) { forget(window); })) {}

bool FrameMemory::remembers(platform::WindowId window) const {
    return std::any_of(frames_.begin(), frames_.end(), [&](const auto& entry) { return entry.first == window; });
}

void FrameMemory::remember(platform::WindowId window, const Rect& frame) {
    // The first frame wins: after one at x 10, another at x 50 is ignored until the entry is gone.
    if (!remembers(window)) frames_.emplace_back(window, frame);
}

std::optional<Rect> FrameMemory::take(platform::WindowId window) {
    const auto found =
        std::find_if(frames_.begin(), frames_.end(), [&](const auto& entry) { return entry.first == window; });
    if (found == frames_.end()) return std::nullopt;
    // Copied first, because erase() invalidates the iterator.
    const Rect frame = found->second;
    frames_.erase(found);
    return frame;
}

void FrameMemory::forget(platform::WindowId window) {
    std::erase_if(frames_, [&](const auto& entry) { return entry.first == window; });
}

} // namespace tessadex
