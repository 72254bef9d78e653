#pragma once
// Simulated mouse and modifier keys. A test presses, drags and releases the left
// button and changes the modifier keys; each event reaches the global monitors at
// once. While the button is held on a window, the window manager moves the window
// (pressed on its title bar; a maximised one it first gives back its size from
// before) or resizes it (pressed on its left edge) with the pointer, before the
// monitors see the drag, as a real one would.

#include "platform/input.h"
#include "platform/sim/sim_accessibility.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace tessadex::sim {

class SimInput : public platform::InputService {
public:
    enum class Grip { titleBar, leftEdge };

    explicit SimInput(SimAccessibility& accessibility) : accessibility_(accessibility) {}

    platform::Subscription addGlobalMonitor(platform::MouseEvent event, std::function<void()> handler) override;
    std::uint64_t modifierFlags() const override { return flags_; }
    Point mouseLocation() const override { return location_; }

    // The left button goes down at a point (screen space) where the window manager
    // drags nothing (the desktop, a window's content).
    void press(Point at);
    // The left button goes down on a window (an accessibility element) that the
    // window manager then drags by the grip.
    void press(Point at, const platform::Element& window, Grip grip = Grip::titleBar);
    // The left button goes down on the title bar of a maximised window: at the first
    // movement the window manager un-maximises it to `restored` (accessibility
    // space), then moves it on with the pointer.
    void pressMaximised(Point at, const platform::Element& window, Rect restored);
    // The pointer moves; with the button held this is a drag.
    void moveTo(Point to);
    void release();
    // The modifier keys held from now on (drag-modifier flag bits).
    void setModifiers(std::uint64_t flags);

private:
    struct Grab {
        platform::Element window;
        Grip grip;
        Point start;
        Rect startFrame; // accessibility space
    };
    void deliver(platform::MouseEvent event);

    SimAccessibility& accessibility_;
    std::map<platform::MouseEvent, platform::Subscribers<>> monitors_;
    std::uint64_t flags_ = 0;
    Point location_;
    bool buttonDown_ = false;
    std::optional<Grab> grab_;
};

} // namespace tessadex::sim
