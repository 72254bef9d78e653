/*
 * Opens and owns one xcb connection, caches atoms in both directions and hands events to the
 * registered handlers. Events reach them by one path, dispatchEvents(); awaitEvent() may read
 * ahead of it, but parks what it reads in awaited_, which is emptied before xcb's own queue so
 * that arrival order holds.
 */
#include "platform/x11/connection.h"

#include <cstdlib>

#include <poll.h>

namespace tessadex::x11 {

std::unique_ptr<Connection> Connection::open(const std::string& displayName, std::string& error) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // failed object still needs xcb_disconnect.
    if (const int failure = xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        const char* display = std::getenv("DISPLAY");
        const std::string name = !displayName.empty() ? displayName : display ? display : "(DISPLAY not set)";
        error = "cannot connect to the X server at " + name + " (xcb error " + std::to_string(failure) + ")";
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // With two screens, number 1 takes one step and leaves rem at 1; number 2 runs rem down to 0
    // and is refused below.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0 || !it.data) {
        xcb_disconnect(connection);
        error = "the X server reports no screen " + std::to_string(screenNumber);
        return nullptr;
    }
    // The screen data lies inside the connection's setup, so it is valid only until the destructor
    // disconnects.
    return std::unique_ptr<Connection>(new Connection(connection, it.data, displayName));
}

Connection::~Connection() { xcb_disconnect(connection_); }

int Connection::fd() const { return xcb_get_file_descriptor(connection_); }

bool Connection::broken() const { return xcb_connection_has_error(connection_) != 0; }

bool Connection::created(std::uint32_t id) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // The server gives each connection its own base. With base 0x04600000 and mask 0x001FFFFF, id
    // 0x04600007 reduces to the base and matches; 0x04800007 does not.
    return (id & ~setup->resource_id_mask) == setup->resource_id_base;
}

xcb_atom_t Connection::atom(std::string_view name) {
    if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
    intern({name});
    const auto it = atoms_.find(name);
    if (it == atoms_.end()) return XCB_ATOM_NONE; // not cached: asked again next time
    return it->second;
}

void Connection::intern(const std::vector<std::string_view>& names) {
    std::vector<std::pair<std::string_view, xcb_intern_atom_cookie_t>> asked;
    for (const std::string_view name : names)
        if (!atoms_.contains(name))
            asked.emplace_back(name,
                               xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()));
    // All requests are out before the first reply is awaited, so eight new names cost one wait
    // instead of eight.
    for (const auto& [name, cookie] : asked) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
        // A failed name stays out of the cache, so a later call asks again.
        if (!reply) continue;
        atoms_.emplace(std::string(name), reply->atom);
        names_.emplace(reply->atom, std::string(name));
    }
}

std::string Connection::atomName(xcb_atom_t atom) {
    if (atom == XCB_ATOM_NONE) return {};
    if (auto it = names_.find(atom); it != names_.end()) return it->second;
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
    if (!reply) return {};
    // The name in the reply has no terminating zero, hence the explicit length.
    std::string name(xcb_get_atom_name_name(reply.get()),
                     static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
    names_.emplace(atom, name);
    atoms_.emplace(name, atom);
    return name;
}

void Connection::selectRootEvents(std::uint32_t mask) {
    // The server replaces the mask with each request, so the union of all earlier calls is sent;
    // otherwise one service would switch off another's events.
    rootMask_ |= mask;
    xcb_change_window_attributes(connection_, root(), XCB_CW_EVENT_MASK, &rootMask_);
    xcb_flush(connection_);
}

bool Connection::dispatchEvents(bool queuedOnly) {
    // A handler that ends up here again (a nested event loop) must not interleave
    // with the events being handed out.
    if (dispatching_) return !broken();
    dispatching_ = true;
    // The socket is read once, when the queue has run dry: what arrives later wakes
    // the loop again, and a read that would find nothing costs a system call.
    bool read = queuedOnly;
    for (;;) {
        Reply<xcb_generic_event_t> event;
        if (!awaited_.empty()) {
            event = std::move(awaited_.front());
            awaited_.pop_front();
        } else {
            event.reset(xcb_poll_for_queued_event(connection_));
            if (!event && !read) {
                event.reset(xcb_poll_for_event(connection_));
                read = true;
            }
        }
        if (!event) break;
        // A handler may call awaitEvent(): what that parks is taken on the next turns, ahead of
        // newer events. It must not add handlers while this loop runs.
        for (const auto& handler : handlers_) handler(*event);
    }
    dispatching_ = false;
    // Sends the requests the handlers made without waiting for replies.
    xcb_flush(connection_);
    return !broken();
}

void Connection::roundTrip() {
    // The answer itself is unused; any request with a reply would do. A failed one gives null,
    // which free accepts.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool Connection::awaitEvent(const std::function<bool(const xcb_generic_event_t&)>& accept,
                            std::chrono::steady_clock::time_point deadline) {
    xcb_flush(connection_);
    for (;;) {
        if (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
            // Judged before the move, which leaves event empty. Events parked by earlier calls are
            // not offered to accept again.
            const bool accepted = accept(*event);
            awaited_.push_back(std::move(event));
            if (accepted) return true;
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Reached only when no event is waiting, so those already here are judged even past the
        // deadline. The broken() test keeps a dead socket from spinning the loop.
        if (left.count() <= 0 || broken()) return false;
        // The cast above drops fractions, so one is added: 5.4 ms left becomes 5 and waits up to
        // 6. Waking early is harmless, as the loop works out the time anew.
        pollfd readable{fd(), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left.count()) + 1);
    }
}

} // namespace tessadex::x11
