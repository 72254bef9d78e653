#pragma once
// Other applications' windows as the system sees them: the desktop's snapshots, and
// every move remembering, in the frame memory, where a window was before its first
// move.

#include "platform/types.h"
#include "platform/windows.h"
#include "windows/frame_memory.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tessadex {

// A window and the frame it is to get, in the desktop's space.
struct WindowMove {
    platform::Window window;
    Rect frame;
};

class Windows {
public:
    Windows(platform::WindowService& service, FrameMemory& memory) : service_(service), memory_(memory) {}

    // Whether this process may move other windows; with `prompt` the user is also told
    // how to allow it when it may not.
    bool isTrusted(bool prompt) const;
    std::optional<platform::Window> focused() const;
    // The topmost window under a point.
    std::optional<platform::Window> at(Point point) const;
    // The window as it is now; none once it has closed.
    std::optional<platform::Window> window(platform::WindowId id) const;
    // The application's windows on the workspace shown, in the order they opened.
    std::vector<platform::Window> ofApplication(platform::Pid pid) const;
    // A normal window of its own, shown and not full screen: what zones are for.
    static bool isStandard(const platform::Window& window);

    // Called once with whether the move took: every window there (true), or a window
    // kept where it is or gone (false). Runs on the main queue, perhaps before the
    // move's call returns; an empty one is not called.
    using Placed = std::function<void(bool)>;

    // Moves and resizes the window.
    void setFrame(const platform::Window& window, const Rect& frame, Placed placed = {}) const;
    // Every move asked at once.
    void setFrames(const std::vector<WindowMove>& moves, Placed placed = {}) const;
    // Whether a place from before the window's first move is remembered.
    bool remembers(platform::WindowId window) const;
    // Puts the window back where it was before its first move and forgets that place;
    // tells false when nothing is remembered for it or the window was kept where it is
    // (the place is then kept).
    void restoreFrame(const platform::Window& window, Placed placed = {}) const;

private:
    platform::WindowService& service_;
    FrameMemory& memory_;
};

} // namespace tessadex
