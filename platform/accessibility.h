#pragma once
// Accessibility-style access to other applications' windows: elements read and
// written by attribute name ("AXRole", "AXPosition", …), positions in accessibility
// space (origin top left of the primary display, y down).

#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessadex::platform {

using Pid = std::int32_t;

// An opaque handle of an element: an application (by process), the system-wide
// element, or one element inside an application (a window, a button, …) that the
// backend numbers.
struct Element {
    enum class Kind { application, systemWide, node };
    Kind kind = Kind::node;
    std::int64_t id = 0; // the process id for an application element
    bool operator==(const Element&) const = default;
};

// What an attribute read yields. A position is a Point, a size a Size.
using AttributeValue = std::variant<Element, std::string, bool, std::vector<Element>, Point, Size>;

// A registration for "AXWindowCreated" of one process; released when destroyed.
class WindowObserver {
public:
    virtual ~WindowObserver() = default;
    // Registers for a notification on the application element; 0 on success,
    // otherwise an error code.
    virtual int addNotification(const Element& application, const std::string& name) = 0;
    // While scheduled, the callback runs on the main queue for each new window.
    virtual void schedule() = 0;
    virtual void unschedule() = 0;
};

struct ObserverResult {
    int error = 0; // 0 on success
    std::unique_ptr<WindowObserver> observer;
};

class AccessibilityService {
public:
    virtual ~AccessibilityService() = default;
    virtual bool isProcessTrusted(bool prompt) = 0;
    virtual Element applicationElement(Pid pid) = 0;
    virtual Element systemWideElement() = 0;
    // None when the read fails, times out or the attribute is absent.
    virtual std::optional<AttributeValue> copyAttribute(const Element& element, const std::string& name) = 0;
    // Moves and resizes a window to a frame in accessibility space (top left and size of
    // its outer frame), position and size together. True once the window is there;
    // false when it is gone or was kept where it is.
    virtual bool setFrame(const Element& window, const Rect& frame) = 0;
    // The deepest element at a point in accessibility space, asked of the system-wide element.
    virtual std::optional<Element> elementAtPosition(const Element& systemWide, float x, float y) = 0;
    // The owning process; none when it cannot be determined.
    virtual std::optional<Pid> pid(const Element& element) = 0;
    // Equal elements give equal hashes: what identifies a window across notifications.
    virtual std::uint64_t hash(const Element& element) = 0;
    // An observer whose callback receives each window the process creates.
    virtual ObserverResult createObserver(Pid pid, std::function<void(const Element&)> callback) = 0;
};

} // namespace tessadex::platform
