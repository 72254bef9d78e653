#pragma once
// The one place that talks to the accessibility interface about other
// applications' windows. Rectangles and points are in accessibility space (origin
// top left of the primary display, y down), except the point given to `window`,
// which is in screen space. Every call asks the platform afresh; the one thing kept
// is each moved window's frame from before its first move, in the frame memory.

#include "platform/accessibility.h"
#include "platform/types.h"
#include "platform/workspace.h"
#include "windows/frame_memory.h"

#include <optional>
#include <string>
#include <vector>

namespace tessadex {

class Coords;

class AX {
public:
    AX(platform::AccessibilityService& service, platform::Workspace& workspace, const Coords& coords,
       FrameMemory& memory)
        : service_(service), workspace_(workspace), coords_(coords), memory_(memory) {}

    // The attribute's value; none when the read does not succeed.
    std::optional<platform::AttributeValue> copyAttr(const platform::Element& element, const std::string& name) const;
    // The attribute's value when it is of the expected kind, else none.
    std::optional<platform::Element> element(const platform::Element& element, const std::string& name) const;
    std::optional<std::string> string(const platform::Element& element, const std::string& name) const;
    std::optional<bool> boolean(const platform::Element& element, const std::string& name) const;

    // Whether this process may read and move other windows; with `prompt` the system
    // also asks the user when it may not.
    bool isTrusted(bool prompt) const;
    // The focused window of the frontmost application.
    std::optional<platform::Element> focusedWindow() const;
    // The window under a point in screen space.
    std::optional<platform::Element> window(Point cocoaPoint) const;
    // The application's windows in its own order; empty when they cannot be read.
    std::vector<platform::Element> windows(platform::Pid pid) const;
    bool isStandardWindow(const platform::Element& element) const;
    // The owning process; 0 when it cannot be determined.
    platform::Pid pid(const platform::Element& element) const;
    std::optional<Rect> frame(const platform::Element& element) const;
    // Moves and resizes the window; true once it is there, false when it was kept where
    // it is or is gone. The first move of a window that takes remembers where it was.
    bool setFrame(const platform::Element& element, Rect axRect) const;
    // Whether a place from before the window's first move is remembered.
    bool remembers(const platform::Element& element) const;
    // Puts the window back where it was before its first move and forgets that place;
    // false when nothing is remembered for it or the window was kept where it is (the
    // place is then kept).
    bool restoreFrame(const platform::Element& element) const;

private:
    template <typename T> std::optional<T> read(const platform::Element& element, const std::string& name) const;
    // Here the X server answers every request, never the application that owns the
    // window: no request waits on a busy application, so none needs a timeout.
    platform::Element applicationElement(platform::Pid pid) const;

    platform::AccessibilityService& service_;
    platform::Workspace& workspace_;
    const Coords& coords_;
    FrameMemory& memory_;
};

} // namespace tessadex
