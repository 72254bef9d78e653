/*
 * Each simulated action first updates the stored pointer, button or modifier state, then notifies
 * the watchers with a snapshot of all of it. A press on a window also records a grab, which later
 * movements turn into a new window frame until the release drops it.
 */
#include "platform/sim/sim_input.h"

namespace tessadex::sim {

platform::Subscription SimInput::watch(std::function<void(const platform::PointerEvent&)> handler) {
    return watchers_.add(std::move(handler));
}

Point SimInput::mouseLocation() const { return location_; }

void SimInput::press(Point at) {
    location_ = at;
    buttonDown_ = true;
    grab_.reset();
    deliver(platform::PointerEvent::Kind::buttonDown);
}

// Watchers hear of the press before the window's frame is read, so a move they make in response is
// part of the starting frame.
void SimInput::press(Point at, platform::WindowId window, Grip grip) {
    press(at);
    // A closed window is one the simulation cannot move.
    if (auto frame = windows_.frameOf(window)) grab_ = Grab{window, grip, at, *frame};
}

// The grab starts from the restored frame instead of the current one, so the window changes size
// at the first movement and not at the press.
void SimInput::pressMaximised(Point at, platform::WindowId window, Rect restored) {
    press(at);
    grab_ = Grab{window, Grip::titleBar, at, restored};
}

void SimInput::moveTo(Point to) {
    location_ = to;
    if (!buttonDown_) return;
    if (grab_) {
        // Measured from the press, not the previous movement, so steps do not add up. Pressed at x
        // 100 and moved to 130, a window at x 50 and 400 wide goes to x 80; by the left edge it
        // also shrinks to 370, keeping its right side at 450.
        const double dx = to.x - grab_->start.x;
        const double dy = to.y - grab_->start.y;
        Rect frame = grab_->startFrame;
        if (grab_->grip == Grip::titleBar) {
            frame.x += dx;
            frame.y += dy;
        } else {
            frame.x += dx;
            frame.width -= dx;
        }
        windows_.move(grab_->window, frame);
    }
    deliver(platform::PointerEvent::Kind::motion);
}

void SimInput::release() {
    buttonDown_ = false;
    grab_.reset();
    deliver(platform::PointerEvent::Kind::buttonUp);
}

void SimInput::setModifiers(platform::Modifiers held) {
    modifiers_ = held;
    deliver(platform::PointerEvent::Kind::modifiersChanged);
}

void SimInput::deliver(platform::PointerEvent::Kind kind) {
    watchers_.notify({kind, location_, buttonDown_, modifiers_});
}

} // namespace tessadex::sim
