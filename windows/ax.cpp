#include "windows/ax.h"

#include "geometry/coords.h"

namespace tessadex {

using platform::AttributeValue;
using platform::Element;

namespace {

// A window is never more than this many parents above what the pointer hits; the
// bound keeps a cyclic or runaway tree from stalling the main thread.
constexpr int maxParentSteps = 24;

// Positions and sizes are the geometry values; any other kind is not one.
bool isGeometryValue(const AttributeValue& value) {
    return std::holds_alternative<Point>(value) || std::holds_alternative<Size>(value);
}

} // namespace

template <typename T> std::optional<T> AX::read(const Element& element, const std::string& name) const {
    auto value = copyAttr(element, name);
    if (!value) return std::nullopt;
    if (const T* typed = std::get_if<T>(&*value)) return *typed;
    return std::nullopt;
}

Element AX::applicationElement(platform::Pid pid) const { return service_.applicationElement(pid); }

std::optional<AttributeValue> AX::copyAttr(const Element& element, const std::string& name) const {
    return service_.copyAttribute(element, name);
}

std::optional<Element> AX::element(const Element& element, const std::string& name) const {
    return read<Element>(element, name);
}

std::optional<std::string> AX::string(const Element& element, const std::string& name) const {
    return read<std::string>(element, name);
}

std::optional<bool> AX::boolean(const Element& element, const std::string& name) const {
    return read<bool>(element, name);
}

bool AX::isTrusted(bool prompt) const { return service_.isProcessTrusted(prompt); }

std::optional<Element> AX::focusedWindow() const {
    const auto frontmost = workspace_.frontmostApplication();
    if (!frontmost) return std::nullopt;
    return element(applicationElement(frontmost->processIdentifier), "AXFocusedWindow");
}

std::optional<Element> AX::window(Point cocoaPoint) const {
    const Point point = coords_.flip(cocoaPoint);
    const Element systemWide = service_.systemWideElement();
    auto current = service_.elementAtPosition(systemWide, static_cast<float>(point.x), static_cast<float>(point.y));
    for (int steps = 0; current; ++steps) {
        if (string(*current, "AXRole") == "AXWindow") return current;
        if (auto owner = element(*current, "AXWindow")) return owner;
        if (steps == maxParentSteps) return std::nullopt;
        current = element(*current, "AXParent");
    }
    return std::nullopt;
}

std::vector<Element> AX::windows(platform::Pid pid) const {
    return read<std::vector<Element>>(applicationElement(pid), "AXWindows").value_or(std::vector<Element>{});
}

bool AX::isStandardWindow(const Element& element) const {
    return string(element, "AXRole") == "AXWindow" && string(element, "AXSubrole") == "AXStandardWindow" &&
           boolean(element, "AXMinimized") != true && boolean(element, "AXFullScreen") != true;
}

platform::Pid AX::pid(const Element& element) const { return service_.pid(element).value_or(0); }

std::optional<Rect> AX::frame(const Element& element) const {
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

bool AX::setFrame(const Element& element, Rect axRect) const {
    const bool first = !memory_.remembers(element);
    const auto before = first ? frame(element) : std::nullopt;
    if (before) memory_.remember(element, *before);
    if (service_.setFrame(element, axRect)) return true;
    // A window that never moved has nothing to go back to; one the window manager
    // moved after all, too late to be told, has.
    if (before && frame(element) == before) memory_.take(element);
    return false;
}

bool AX::remembers(const Element& element) const { return memory_.remembers(element); }

bool AX::restoreFrame(const Element& element) const {
    const auto before = memory_.take(element);
    if (!before) return false;
    if (service_.setFrame(element, *before)) return true;
    memory_.remember(element, *before);
    return false;
}

} // namespace tessadex
