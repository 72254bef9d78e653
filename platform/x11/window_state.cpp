/*
 * Sends state requests to the root window, where the window manager receives them, and waits for
 * the property change that shows an answer. The two are separate steps: the wait reports only that
 * the property changed, so a caller must read the state again to learn the result.
 */
#include "platform/x11/window_state.h"

namespace tessadex::x11 {

namespace {

// The source indication of a request from a tool rather than from the application.
constexpr std::uint32_t sourceTool = 2;

} // namespace

void requestState(Connection& connection, xcb_window_t window, StateChange change, const char* first,
                  const char* second) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = connection.atom("_NET_WM_STATE");
    message.data.data32[0] = static_cast<std::uint32_t>(change);
    message.data.data32[1] = connection.atom(first);
    // None in this slot means that only one state is to change.
    message.data.data32[2] = second ? connection.atom(second) : xcb_atom_t{XCB_ATOM_NONE};
    message.data.data32[3] = sourceTool;
    xcb_send_event(connection.get(), 0, connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // Sent out now, as a request left in the buffer would never reach the server while the caller
    // waits.
    connection.flush();
}

bool awaitStateChange(Connection& connection, xcb_window_t window, std::chrono::steady_clock::time_point deadline) {
    const xcb_atom_t state = connection.atom("_NET_WM_STATE");
    return connection.awaitEvent(
        [&](const xcb_generic_event_t& event) {
            // The top bit only marks an event sent by another client, so it is masked off before
            // comparing.
            if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            return notify.window == window && notify.atom == state;
        },
        deadline);
}

} // namespace tessadex::x11
