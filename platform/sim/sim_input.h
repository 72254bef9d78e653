#pragma once
// Simulated mouse and modifier keys. A test presses, drags and releases the left
// button and changes the modifier keys; each event reaches the watchers at once.
// Points are in the desktop's space (top left, y down), as the events carry them. While the button is held on a window,
// the window manager moves the window (pressed on its title bar; a maximised one it first gives back its size from
// before) or resizes it (pressed on its left edge) with the pointer, before the
// monitors see the drag, as a real one would.

#include "platform/input.h"
#include "platform/sim/sim_windows.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace tessadex::sim {

class SimInput : public platform::InputService {
public:
    enum class Grip { titleBar, leftEdge };

    explicit SimInput(SimWindows& windows) : windows_(windows) {}

    platform::Subscription watch(std::function<void(const platform::PointerEvent&)> handler) override;
    Point mouseLocation() const override;
    bool seesModifiers() const override { return modifiersSeen; }
    bool modifiersSeen = true;

    // The left button goes down at a point where the window manager
    // drags nothing (the desktop, a window's content).
    void press(Point at);
    // The left button goes down on a window that the
    // window manager then drags by the grip.
    void press(Point at, platform::WindowId window, Grip grip = Grip::titleBar);
    // The left button goes down on the title bar of a maximised window: at the first
    // movement the window manager un-maximises it to `restored`, then moves it on with the pointer.
    void pressMaximised(Point at, platform::WindowId window, Rect restored);
    // The pointer moves; with the button held this is a drag.
    void moveTo(Point to);
    void release();
    // The modifier keys held from now on.
    void setModifiers(platform::Modifiers held);

private:
    struct Grab {
        platform::WindowId window;
        Grip grip;
        Point start;
        Rect startFrame;
    };
    void deliver(platform::PointerEvent::Kind kind);

    SimWindows& windows_;
    platform::Subscribers<platform::PointerEvent> watchers_;
    platform::Modifiers modifiers_;
    Point location_;
    bool buttonDown_ = false;
    std::optional<Grab> grab_;
};

} // namespace tessadex::sim
