#pragma once
// Where each window was before this program first moved it, so that it can go back.
// A window's memory lasts until it is restored or it closes; later moves keep the
// first memory.

#include "platform/accessibility.h"
#include "platform/subscription.h"
#include "platform/types.h"
#include "platform/workspace.h"

#include <optional>
#include <utility>
#include <vector>

namespace tessadex {

class FrameMemory {
public:
    // Forgets each window the workspace reports closed.
    explicit FrameMemory(platform::Workspace& workspace);
    FrameMemory(const FrameMemory&) = delete;
    FrameMemory& operator=(const FrameMemory&) = delete;

    bool remembers(const platform::Element& window) const;
    // Keeps the frame unless the window already has one remembered.
    void remember(const platform::Element& window, const Rect& frame);
    // The remembered frame, forgotten as it is handed out.
    std::optional<Rect> take(const platform::Element& window);

private:
    void forget(const platform::Element& window);

    // Few windows are ever moved: a list searched in order is enough.
    std::vector<std::pair<platform::Element, Rect>> frames_;
    platform::Subscription closed_;
};

} // namespace tessadex
