#include "platform/x11/keyboard_mapping_watch.h"

namespace tessadex::x11 {

KeyboardMappingWatch::KeyboardMappingWatch(Connection& connection, platform::MainQueue& queue,
                                           std::function<void()> changed)
    : state_(std::make_shared<State>(State{std::move(changed)})) {
    connection.addEventHandler([&queue, weak = std::weak_ptr<State>(state_)](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7F) != XCB_MAPPING_NOTIFY) return;
        const auto& mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
        const auto state = weak.lock();
        // The server reports every client's changes, and a new layout comes as a burst
        // of them: the owner hears once, after the burst.
        if (!state || mapping.request == XCB_MAPPING_POINTER || state->pending) return;
        state->pending = true;
        queue.post([weak] {
            if (const auto alive = weak.lock()) {
                alive->pending = false;
                alive->changed();
            }
        });
    });
}

} // namespace tessadex::x11
