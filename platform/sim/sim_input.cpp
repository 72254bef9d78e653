#include "platform/sim/sim_input.h"

namespace tessadex::sim {

platform::Subscription SimInput::addGlobalMonitor(platform::MouseEvent event, std::function<void()> handler) {
    return monitors_[event].add(std::move(handler));
}

void SimInput::press(Point at) {
    location_ = at;
    buttonDown_ = true;
    grab_.reset();
    deliver(platform::MouseEvent::leftMouseDown);
}

void SimInput::press(Point at, const platform::Element& window, Grip grip) {
    press(at);
    // A window without a readable frame is one the simulation cannot move.
    if (auto frame = accessibility_.frameOf(window)) grab_ = Grab{window, grip, at, *frame};
}

void SimInput::pressMaximised(Point at, const platform::Element& window, Rect restored) {
    press(at);
    grab_ = Grab{window, Grip::titleBar, at, restored};
}

void SimInput::moveTo(Point to) {
    location_ = to;
    if (!buttonDown_) return;
    if (grab_) {
        // Screen space runs y up, accessibility space y down.
        const double dx = to.x - grab_->start.x;
        const double dy = grab_->start.y - to.y;
        Rect frame = grab_->startFrame;
        if (grab_->grip == Grip::titleBar) {
            frame.x += dx;
            frame.y += dy;
        } else {
            frame.x += dx;
            frame.width -= dx;
        }
        accessibility_.set(grab_->window, "AXPosition", frame.origin());
        accessibility_.set(grab_->window, "AXSize", frame.size());
    }
    deliver(platform::MouseEvent::leftMouseDragged);
}

void SimInput::release() {
    buttonDown_ = false;
    grab_.reset();
    deliver(platform::MouseEvent::leftMouseUp);
}

void SimInput::setModifiers(std::uint64_t flags) {
    flags_ = flags;
    deliver(platform::MouseEvent::flagsChanged);
}

void SimInput::deliver(platform::MouseEvent event) { monitors_[event].notify(); }

} // namespace tessadex::sim
