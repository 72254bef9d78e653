#pragma once
// Tells its owner once, after a burst of keyboard or modifier mapping changes (a new
// layout, xmodmap, a tool remapping a spare key for a moment), that the mapping may
// have moved. Pointer button mappings are left out.

#include "platform/main_queue.h"
#include "platform/x11/connection.h"

#include <functional>
#include <memory>

namespace tessadex::x11 {

class KeyboardMappingWatch {
public:
    // `changed` runs as a main-queue task, never once the watch is gone.
    KeyboardMappingWatch(Connection& connection, platform::MainQueue& queue, std::function<void()> changed);

private:
    struct State {
        std::function<void()> changed;
        bool pending = false; // a task for this burst is waiting
    };
    std::shared_ptr<State> state_;
};

} // namespace tessadex::x11
