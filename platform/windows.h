#pragma once
// Other applications' windows, as typed snapshots of what the desktop last told. A
// backend keeps its model current from the desktop's own events, so asking about a
// window asks the desktop nothing; only a move goes out to it. Frames are in the
// desktop's global space (platform/displays.h).

#include "platform/subscription.h"
#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tessadex::platform {

using Pid = std::int32_t;
// Names one window for as long as it is open; a later window may get the same id.
using WindowId = std::uint64_t;

enum class WindowType {
    normal,
    dialog,
    utility, // any other window an application shows: toolbars, menus torn off, splashes
};

struct Window {
    WindowId id = 0;
    Pid pid = 0; // 0 when the desktop does not tell
    WindowType type = WindowType::normal;
    bool transient = false; // belongs to another of its application's windows
    // The outer frame: the window manager's decorations in, the invisible shadow of a
    // client-side decorated window out.
    Rect frame;
    bool minimized = false;
    bool fullScreen = false;
    bool operator==(const Window&) const = default;
};

// A frame to give a window.
struct FrameRequest {
    WindowId window = 0;
    Rect frame;
};

class WindowService {
public:
    virtual ~WindowService() = default;
    // Whether other applications' windows can be moved at all (a window manager runs);
    // with `prompt` the user is also told how to allow it when they cannot.
    virtual bool isProcessTrusted(bool prompt) = 0;
    // None once the window has closed.
    virtual std::optional<Window> window(WindowId id) = 0;
    // The focused window, when it belongs to another application.
    virtual std::optional<Window> focused() = 0;
    // The topmost window of another application whose frame holds the point.
    virtual std::optional<Window> windowAt(Point point) = 0;
    // The application's windows on the workspace shown (or on all of them), in the
    // order they opened.
    virtual std::vector<Window> windows(Pid pid) = 0;
    // Gives each window its frame, every request sent before any is waited for.
    // `done` runs once on the main queue (perhaps before this returns, when the
    // desktop answers at once) with one answer per request, in order: whether the
    // window is there at the end (false for one that closed or that the window manager
    // kept where it is).
    virtual void setFrames(std::vector<FrameRequest> requests, std::function<void(std::vector<bool>)> done) = 0;
    // A window of another application has opened, or closed; told on the main queue
    // until the subscription ends.
    virtual Subscription observeWindowCreated(std::function<void(const Window&)> handler) = 0;
    virtual Subscription observeWindowClosed(std::function<void(WindowId)> handler) = 0;
};

} // namespace tessadex::platform
