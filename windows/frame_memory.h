#pragma once
// Where each window was before this program first moved it, so that it can go back.
// A window's memory lasts until it is restored or it closes; later moves keep the
// first memory.

#include "platform/subscription.h"
#include "platform/types.h"
#include "platform/windows.h"

#include <optional>
#include <utility>
#include <vector>

namespace tessadex {

class FrameMemory {
public:
    // Forgets each window the desktop reports closed.
    explicit FrameMemory(platform::WindowService& windows);
    FrameMemory(const FrameMemory&) = delete;
    FrameMemory& operator=(const FrameMemory&) = delete;

    bool remembers(platform::WindowId window) const;
    // Keeps the frame unless the window already has one remembered.
    void remember(platform::WindowId window, const Rect& frame);
    // The remembered frame, forgotten as it is handed out.
    std::optional<Rect> take(platform::WindowId window);

private:
    void forget(platform::WindowId window);

    // Few windows are ever moved: a list searched in order is enough.
    std::vector<std::pair<platform::WindowId, Rect>> frames_;
    platform::Subscription closed_;
};

} // namespace tessadex
