#pragma once
// One connection to the X server, shared by every X11 service: the root window, the
// interned atoms, the events selected on the root, and the events themselves, handed
// to every listener in arrival order.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessadex::x11 {

// Frees a reply that xcb allocated.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

class Connection {
public:
    // None when no X server answers at the display (empty: $DISPLAY); `error` says why.
    static std::unique_ptr<Connection> open(const std::string& displayName, std::string& error);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    // The display as given to `open` (empty: $DISPLAY), for a second connection to it.
    const std::string& displayName() const { return displayName_; }
    xcb_window_t root() const { return screen_->root; }
    std::uint16_t rootWidth() const { return screen_->width_in_pixels; }
    std::uint16_t rootHeight() const { return screen_->height_in_pixels; }
    int fd() const;
    // True once the server is gone or the connection failed for good.
    bool broken() const;

    // Whether a resource id is one this connection hands out (a window it created).
    bool created(std::uint32_t id) const;

    // The atom of a name, interned once and cached; XCB_ATOM_NONE when the server fails.
    xcb_atom_t atom(std::string_view name);
    // Interns the atoms of the names not cached yet, asked together: one round trip
    // where asking for each on first use would take one each.
    void intern(const std::vector<std::string_view>& names);
    // The name of an atom, cached; empty when unknown.
    std::string atomName(xcb_atom_t atom);

    // Adds events to those this connection receives on the root window.
    void selectRootEvents(std::uint32_t mask);

    using EventHandler = std::function<void(const xcb_generic_event_t&)>;
    void addEventHandler(EventHandler handler) { handlers_.push_back(std::move(handler)); }
    // Reads every event that has arrived and hands each to the handlers: those in
    // xcb's queue, then what one read of the socket brings. With `queuedOnly` nothing
    // is read from the socket: only events that replies brought along are handled.
    // False once the connection is broken.
    bool dispatchEvents(bool queuedOnly);

    // Waits until an event the predicate accepts arrives, or the deadline passes.
    // Every event read meanwhile, the accepted one included, still reaches the
    // handlers later, in order.
    bool awaitEvent(const std::function<bool(const xcb_generic_event_t&)>& accept,
                    std::chrono::steady_clock::time_point deadline);

    void flush() { xcb_flush(connection_); }
    // Waits for the server to answer a request: every event it sent before is then
    // in xcb's queue.
    void roundTrip();

private:
    Connection(xcb_connection_t* connection, xcb_screen_t* screen, std::string displayName)
        : connection_(connection), screen_(screen), displayName_(std::move(displayName)) {}

    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    std::string displayName_;
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
    std::map<xcb_atom_t, std::string> names_;
    std::uint32_t rootMask_ = 0;
    std::vector<EventHandler> handlers_;
    bool dispatching_ = false;
    std::deque<Reply<xcb_generic_event_t>> awaited_; // read while waiting, not handed out yet
};

} // namespace tessadex::x11
