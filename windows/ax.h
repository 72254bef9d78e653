#pragma once
// The one place that talks to the accessibility interface about other
// applications' windows. Rectangles and points are in accessibility space (origin
// top left of the primary display, y down), except the point given to `window`,
// which is in screen space. No state; every call asks the platform afresh.

#include "platform/accessibility.h"
#include "platform/types.h"

#include <optional>
#include <string>
#include <vector>

namespace tessadex::AX {

// Messaging timeout, in seconds, of every application and system-wide element made
// here, so an application that does not answer blocks the main thread only briefly.
inline constexpr float timeout = 0.3f;

// The attribute's value; none when the read does not succeed.
std::optional<platform::AttributeValue> copyAttr(const platform::Element& element, const std::string& name);
// The attribute's value when it is of the expected kind, else none.
std::optional<platform::Element> element(const platform::Element& element, const std::string& name);
std::optional<std::string> string(const platform::Element& element, const std::string& name);
std::optional<bool> boolean(const platform::Element& element, const std::string& name);

// Whether this process may read and move other windows; with `prompt` the system
// also asks the user when it may not.
bool isTrusted(bool prompt);
// The focused window of the frontmost application.
std::optional<platform::Element> focusedWindow();
// The window under a point in screen space.
std::optional<platform::Element> window(Point cocoaPoint);
// The application's windows in its own order; empty when they cannot be read.
std::vector<platform::Element> windows(platform::Pid pid);
bool isStandardWindow(const platform::Element& element);
// The owning process; 0 when it cannot be determined.
platform::Pid pid(const platform::Element& element);
std::optional<Rect> frame(const platform::Element& element);
// Moves and resizes the window; whether the application complied is not known.
void setFrame(const platform::Element& element, Rect axRect);

} // namespace tessadex::AX
