#include "windows/ax.h"

#include "geometry/coords.h"
#include "platform/platform.h"

namespace tessadex::AX {

using platform::AttributeValue;
using platform::Element;

namespace {

// A window is never more than this many parents above what the pointer hits; the
// bound keeps a cyclic or runaway tree from stalling the main thread.
constexpr int maxParentSteps = 24;

platform::AccessibilityService& service() { return platform::current().accessibility; }

template <typename T>
std::optional<T> read(const Element& element, const std::string& name) {
    auto value = copyAttr(element, name);
    if (!value) return std::nullopt;
    if (const T* typed = std::get_if<T>(&*value)) return *typed;
    return std::nullopt;
}

// An application element with the timeout set before anything is asked through it.
Element applicationElement(platform::Pid pid) {
    const Element application = service().applicationElement(pid);
    service().setMessagingTimeout(application, timeout);
    return application;
}

// Positions and sizes are the geometry values; any other kind is not one.
bool isGeometryValue(const AttributeValue& value) {
    return std::holds_alternative<Point>(value) || std::holds_alternative<Size>(value);
}

} // namespace

std::optional<AttributeValue> copyAttr(const Element& element, const std::string& name) {
    return service().copyAttribute(element, name);
}

std::optional<Element> element(const Element& element, const std::string& name) {
    return read<Element>(element, name);
}

std::optional<std::string> string(const Element& element, const std::string& name) {
    return read<std::string>(element, name);
}

std::optional<bool> boolean(const Element& element, const std::string& name) { return read<bool>(element, name); }

bool isTrusted(bool prompt) { return service().isProcessTrusted(prompt); }

std::optional<Element> focusedWindow() {
    const auto frontmost = platform::current().workspace.frontmostApplication();
    if (!frontmost) return std::nullopt;
    return element(applicationElement(frontmost->processIdentifier), "AXFocusedWindow");
}

std::optional<Element> window(Point cocoaPoint) {
    const Point point = Coords::flip(cocoaPoint);
    const Element systemWide = service().systemWideElement();
    service().setMessagingTimeout(systemWide, timeout);
    auto current = service().elementAtPosition(systemWide, static_cast<float>(point.x), static_cast<float>(point.y));
    for (int steps = 0; current; ++steps) {
        if (string(*current, "AXRole") == "AXWindow") return current;
        if (auto owner = element(*current, "AXWindow")) return owner;
        if (steps == maxParentSteps) return std::nullopt;
        current = element(*current, "AXParent");
    }
    return std::nullopt;
}

std::vector<Element> windows(platform::Pid pid) {
    return read<std::vector<Element>>(applicationElement(pid), "AXWindows").value_or(std::vector<Element>{});
}

bool isStandardWindow(const Element& element) {
    return string(element, "AXRole") == "AXWindow" && string(element, "AXSubrole") == "AXStandardWindow" &&
           boolean(element, "AXMinimized") != true && boolean(element, "AXFullScreen") != true;
}

platform::Pid pid(const Element& element) { return service().pid(element).value_or(0); }

std::optional<Rect> frame(const Element& element) {
    const auto position = copyAttr(element, "AXPosition");
    if (!position) return std::nullopt;
    const auto size = copyAttr(element, "AXSize");
    if (!size || !isGeometryValue(*position) || !isGeometryValue(*size)) return std::nullopt;
    // A geometry value of the other kind reads as zeros, as an extraction into a
    // zeroed buffer would.
    const Point origin = std::holds_alternative<Point>(*position) ? std::get<Point>(*position) : Point{};
    const Size extent = std::holds_alternative<Size>(*size) ? std::get<Size>(*size) : Size{};
    return Rect{origin.x, origin.y, extent.width, extent.height};
}

void setFrame(const Element& element, Rect axRect) {
    auto& ax = service();
    const Element application = applicationElement(pid(element));
    // Applications with the enhanced interface on animate or ignore geometry
    // writes; it is switched off for the writes and restored afterwards.
    const bool enhanced = boolean(application, "AXEnhancedUserInterface") == true;
    if (enhanced) ax.setAttribute(application, "AXEnhancedUserInterface", false);
    // Position and size twice: a window moved onto another display may be
    // constrained in size by the one it left, and resized by the one it reaches.
    ax.setAttribute(element, "AXPosition", axRect.origin());
    ax.setAttribute(element, "AXSize", axRect.size());
    ax.setAttribute(element, "AXPosition", axRect.origin());
    ax.setAttribute(element, "AXSize", axRect.size());
    if (enhanced) ax.setAttribute(application, "AXEnhancedUserInterface", true);
}

} // namespace tessadex::AX
