/*
 * Keeps our panels just above the windows that the window manager handles, and learns how thick a
 * frame it puts round a window. The first job compares the server's stacking order with the wanted
 * one and sends requests only if they differ. The second sends the window manager a message, waits
 * a limited time for its answer in a window property, and reads that property in any case.
 */
#include "platform/qt/window_stacking.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>

namespace tessadex::qt {

namespace {

// Long enough for a window manager that answers at all; the mirror window opens
// after it either way.
constexpr auto frameExtentsWait = std::chrono::milliseconds(500);

// A 32-bit property of one type, at most maxItems long; empty when absent or of
// another type.
std::vector<std::uint32_t> items(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                 std::uint32_t maxItems) {
    // Offset and length count 32-bit units here, so maxItems goes in as it is; a longer property
    // is cut there.
    x11::Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, maxItems), nullptr));
    if (!reply || reply->type != type || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 16 bytes make 4 items.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    return {values, values + count};
}

std::optional<QMargins> frameExtents(x11::Connection& connection, xcb_window_t window) {
    // _NET_FRAME_EXTENTS: left, right, top, bottom.
    const auto e = items(connection.get(), window, connection.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    // The bound also keeps the casts to int below in range.
    constexpr std::uint32_t largest = 10000; // anything larger is not a frame
    if (e.size() != 4 || std::any_of(e.begin(), e.end(), [](std::uint32_t v) { return v > largest; }))
        return std::nullopt;
    // QMargins takes left, top, right, bottom, so the middle two swap: 1, 2, 30, 4 becomes left 1,
    // top 30, right 2, bottom 4.
    return QMargins(static_cast<int>(e[0]), static_cast<int>(e[2]), static_cast<int>(e[1]), static_cast<int>(e[3]));
}

} // namespace

// Panels are listed from the lowest to the highest, as the server lists children. With children A,
// P2, B, P1, where A and B are managed, and panels P1, P2, the result is A, B, P1, P2.
// Override-redirect windows already above B, such as menus, stay above the panels.
void stackAboveManagedWindows(xcb_connection_t* c, xcb_window_t root, const std::vector<xcb_window_t>& panels) {
    if (panels.empty()) return;
    x11::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return;
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> children(first, first + xcb_query_tree_children_length(tree.get()));
    const auto ours = [&](xcb_window_t w) { return std::find(panels.begin(), panels.end(), w) != panels.end(); };

    // Asked of every other window at once, answered from the top down.
    std::vector<std::pair<xcb_window_t, xcb_get_window_attributes_cookie_t>> asked;
    for (auto w = children.rbegin(); w != children.rend(); ++w)
        if (!ours(*w)) asked.emplace_back(*w, xcb_get_window_attributes(c, *w));
    std::optional<xcb_window_t> managed;
    for (const auto& [window, cookie] : asked) {
        if (managed) {
            // The topmost match is found; the remaining replies are dropped so that they do not
            // pile up in the connection.
            xcb_discard_reply(c, cookie.sequence);
            continue;
        }
        x11::Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, cookie, nullptr));
        // A window destroyed since the tree was read has no attributes and is passed over, as are
        // hidden windows and those the window manager does not handle.
        if (attributes && !attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            managed = window;
    }

    // Already in place: the panels, in order, right above that window (or at the bottom).
    const auto start = managed ? std::next(std::find(children.begin(), children.end(), *managed)) : children.begin();
    // The length is compared first, because std::equal reads panels.size() entries from `start`
    // and could run past the end.
    if (static_cast<std::size_t>(std::distance(start, children.end())) >= panels.size() &&
        std::equal(panels.begin(), panels.end(), start))
        return;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        // The first panel goes on the managed window and each later one on the panel before it,
        // which keeps their order.
        const std::optional<xcb_window_t> sibling = i > 0 ? std::optional(panels[i - 1]) : managed;
        // The values must follow the order of the mask bits, sibling before mode. Without a
        // sibling only the mode is sent, and BELOW then means the bottom of the whole stack.
        const std::uint32_t values[] = {
            sibling.value_or(XCB_WINDOW_NONE),
            static_cast<std::uint32_t>(sibling ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW)};
        if (sibling)
            xcb_configure_window(c, panels[i], XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        else
            xcb_configure_window(c, panels[i], XCB_CONFIG_WINDOW_STACK_MODE, values + 1);
    }
    xcb_flush(c);
}

std::optional<QMargins> requestFrameExtents(x11::Connection& connection, xcb_window_t window) {
    xcb_connection_t* c = connection.get();
    const xcb_atom_t request = connection.atom("_NET_REQUEST_FRAME_EXTENTS");
    const auto supported = items(c, connection.root(), connection.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
    // A window manager that does not announce the request would not answer, so this spares the
    // wait.
    if (std::find(supported.begin(), supported.end(), request) == supported.end()) return std::nullopt;
    const xcb_atom_t extents = connection.atom("_NET_FRAME_EXTENTS");
    const std::uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the message goes out, or a quick answer could be missed. It replaces this
    // connection's event mask on the window, and the mask is cleared at the end, so the window
    // must not rely on events selected earlier.
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &propertyChanges);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    // Client messages for the window manager go to the root window with these two masks, since it
    // listens there.
    xcb_send_event(c, 0, connection.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    connection.flush();
    connection.awaitEvent(
        [&](const xcb_generic_event_t& event) {
            // The top bit only marks events sent by another client.
            if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            return notify.window == window && notify.atom == extents;
        },
        std::chrono::steady_clock::now() + frameExtentsWait);
    const std::uint32_t nothing = 0;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &nothing);
    // Read whether or not the wait succeeded; a property that is absent or malformed gives no
    // value.
    return frameExtents(connection, window);
}

} // namespace tessadex::qt
