#include "platform/x11/windows.h"

#include "diagnostics/debug.h"
#include "platform/x11/window_state.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tessadex::x11 {

using platform::FrameRequest;
using platform::WindowId;

namespace {

// Deeper window trees than this are not believed (and never met in practice).
constexpr int maxTreeDepth = 32;
// A window manager's frame holds a handful of windows; a tree larger than this is
// not searched further.
constexpr std::size_t maxFrameWindows = 256;
// No decoration is this wide; a larger extent is junk.
constexpr std::uint32_t maxFrameExtent = 4096;

// _NET_MOVERESIZE_WINDOW flags: north-west gravity (the position is the outer
// frame's top left), which fields are set, and a request from a tool rather than
// from the application.
constexpr std::uint32_t gravityNorthWest = 1;
constexpr std::uint32_t setPosition = 1u << 8 | 1u << 9;
constexpr std::uint32_t setSize = 1u << 10 | 1u << 11;
constexpr std::uint32_t sourceTool = 2u << 12;
// Window managers answer a release and a move within milliseconds; one that has not
// within these times keeps the window as it is.
constexpr auto releaseWait = std::chrono::milliseconds(500);
constexpr auto frameWait = std::chrono::seconds(1);
// A window that has seen no change of its frame for this long has settled (not every
// window manager tells a client that its frame moved, so quiet is what is waited for).
constexpr auto settleTime = std::chrono::milliseconds(50);
// Rounding apart, a window at the frame asked for is there.
constexpr double frameTolerance = 1;
// How long after its release a window's new frame extents still correct the frame written.
constexpr auto extentsWait = std::chrono::seconds(2);

std::int32_t toCoordinate(double value) {
    return static_cast<std::int32_t>(std::clamp(std::round(value), -32768.0, 32767.0));
}
std::int32_t toLength(double value) { return static_cast<std::int32_t>(std::clamp(std::round(value), 1.0, 32767.0)); }

// A rectangle in whole pixels, as a request carries it.
Rect toPixels(const Rect& r) {
    return Rect{double(toCoordinate(r.x)), double(toCoordinate(r.y)), double(toLength(r.width)),
                double(toLength(r.height))};
}

std::optional<xcb_window_t> windowOf(WindowId id) {
    if (id == 0 || id > 0xFFFFFFFF) return std::nullopt;
    return static_cast<xcb_window_t>(id);
}

platform::WindowType facadeType(WindowType type) {
    switch (type) {
    case WindowType::normal:
        return platform::WindowType::normal;
    case WindowType::dialog:
        return platform::WindowType::dialog;
    default:
        return platform::WindowType::utility;
    }
}

bool holds(const Rect& frame, Point point) {
    return point.x >= frame.minX() && point.x < frame.maxX() && point.y >= frame.minY() && point.y < frame.maxY();
}

} // namespace

Windows::Windows(Connection& connection, Properties& properties, ClientList& clients, platform::MainQueue& queue)
    : connection_(connection), properties_(properties), clients_(clients), queue_(queue) {
    connection_.intern({"_NET_SUPPORTING_WM_CHECK", "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS", "_NET_WM_STATE",
                        "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_HIDDEN",
                        "_NET_WM_STATE_FULLSCREEN", "_NET_MOVERESIZE_WINDOW"});
    clients_.addListener([this](const std::vector<Client>& added, const std::vector<Client>& removed) {
        clientsChanged(added, removed);
    });
    connection_.addEventHandler([this](const xcb_generic_event_t& event) { handle(event); });
    for (const Client& client : clients_.clients()) track(client.window);
}

bool Windows::isProcessTrusted(bool prompt) {
    if (!trusted_) trusted_ = windowManagerRuns();
    if (prompt && !*trusted_)
        Debug::log([] { return std::string("no EWMH window manager runs: windows cannot be moved until one starts"); });
    return *trusted_;
}

bool Windows::windowManagerRuns() {
    // EWMH: the check window names itself, so a stale property of a window manager
    // that has gone does not count.
    checkWindow_ = properties_.window(connection_.root(), "_NET_SUPPORTING_WM_CHECK");
    // None of this program's own windows is a window manager's, and their event masks
    // are not to be replaced.
    if (!checkWindow_ || connection_.created(*checkWindow_)) return false;
    // Watched before it is read: its destruction or a change of its property after the
    // read is told, and the answer is found again then. The root's properties are
    // watched already.
    const std::uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (*checkWindow_ != connection_.root())
        xcb_change_window_attributes(connection_.get(), *checkWindow_, XCB_CW_EVENT_MASK, &watch);
    return properties_.window(*checkWindow_, "_NET_SUPPORTING_WM_CHECK") == checkWindow_;
}

bool Windows::isOthers(const Client& client) const {
    // Our own windows (the share's mirror) are never another program's: a command
    // must not move them.
    return client.isApplicationWindow() && client.pid != ::getpid() && !connection_.created(client.window);
}

const Client* Windows::othersClient(xcb_window_t window) const {
    const Client* client = clients_.find(window);
    return client && isOthers(*client) ? client : nullptr;
}

const Windows::Geometry* Windows::known(xcb_window_t window) {
    const auto tracked = model_.find(window);
    if (tracked == model_.end()) return nullptr;
    if (tracked->second.stale) refresh(window);
    return tracked->second.geometry ? &*tracked->second.geometry : nullptr;
}

std::optional<platform::Window> Windows::snapshot(xcb_window_t window) {
    const Client* client = othersClient(window);
    const Geometry* known = client ? this->known(window) : nullptr;
    if (!known) return std::nullopt;
    const Geometry& g = *known;
    return platform::Window{.id = window,
                            .pid = client->pid.value_or(0),
                            .type = facadeType(client->type),
                            .transient = client->transient,
                            .frame = g.outer(),
                            .minimized = g.minimized,
                            .fullScreen = g.fullScreen};
}

std::optional<platform::Window> Windows::window(WindowId id) {
    const auto window = windowOf(id);
    if (!window) return std::nullopt;
    return snapshot(*window);
}

std::optional<platform::Window> Windows::focused() {
    const auto active = clients_.activeWindow();
    if (!active) return std::nullopt;
    return snapshot(*active);
}

std::vector<platform::Window> Windows::windows(platform::Pid pid) {
    std::vector<platform::Window> shown;
    for (const Client& client : clients_.clients()) {
        if (client.pid != pid || !clients_.onCurrentDesktop(client)) continue;
        if (auto window = snapshot(client.window)) shown.push_back(*window);
    }
    return shown;
}

std::optional<platform::Window> Windows::windowAt(Point point) {
    const auto& stacking = clients_.stacking();
    if (!stacking || stacking->empty()) {
        const auto client = clientAtByTree(point);
        const Client* known = client ? clients_.find(*client) : nullptr;
        auto window = client ? snapshot(*client) : std::nullopt;
        if (!window || window->minimized || !clients_.onCurrentDesktop(*known)) return std::nullopt;
        return window;
    }
    for (auto it = stacking->rbegin(); it != stacking->rend(); ++it) {
        const Client* client = clients_.find(*it);
        const Geometry* known = client ? this->known(*it) : nullptr;
        if (!known) continue;
        const Geometry& g = *known;
        // Hidden, or on another desktop: not shown, so not under the point.
        if (g.minimized || !clients_.onCurrentDesktop(*client) || !holds(g.outer(), point)) continue;
        // The topmost window shown there answers. A panel or one of our own hides what
        // lies below it: the point is on no other application's window then.
        return snapshot(*it);
    }
    return std::nullopt;
}

std::optional<xcb_window_t> Windows::clientAtByTree(Point point) {
    const auto rootX = static_cast<std::int16_t>(toCoordinate(point.x));
    const auto rootY = static_cast<std::int16_t>(toCoordinate(point.y));
    xcb_connection_t* c = connection_.get();
    xcb_window_t current = connection_.root();
    std::optional<xcb_window_t> topLevel;
    for (int depth = 0; depth < maxTreeDepth; ++depth) {
        Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, connection_.root(), current, rootX, rootY), nullptr));
        if (!reply || reply->child == XCB_WINDOW_NONE) break;
        current = reply->child;
        if (!topLevel) topLevel = current;
        if (clients_.find(current)) return current;
    }
    if (!topLevel) return std::nullopt;
    // On a title bar or a border the point lies in the window manager's frame, beside
    // the client rather than in it; the window there is the client that frame holds.
    return clientInside(*topLevel);
}

std::optional<xcb_window_t> Windows::clientInside(xcb_window_t topLevel) {
    xcb_connection_t* c = connection_.get();
    std::vector<xcb_window_t> level{topLevel};
    std::size_t searched = 0;
    // Level by level, each level's questions asked together: one round trip a level.
    for (int depth = 0; depth < maxTreeDepth && !level.empty() && searched < maxFrameWindows; ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const xcb_window_t window : level) cookies.push_back(xcb_query_tree(c, window));
        std::vector<xcb_window_t> next;
        for (const auto cookie : cookies) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookie, nullptr));
            if (!tree) continue; // gone meanwhile
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
        }
        for (const xcb_window_t window : next)
            if (clients_.find(window)) return window;
        searched += next.size();
        level = std::move(next);
    }
    return std::nullopt;
}

platform::Subscription Windows::observeWindowCreated(std::function<void(const platform::Window&)> handler) {
    return createdObservers_.add(std::move(handler));
}

platform::Subscription Windows::observeWindowClosed(std::function<void(WindowId)> handler) {
    return closedObservers_.add(std::move(handler));
}

void Windows::clientsChanged(const std::vector<Client>& added, const std::vector<Client>& removed) {
    for (const Client& client : removed) {
        model_.erase(client.window);
        released_.erase(client.window);
        if (isOthers(client)) closedObservers_.post(queue_, WindowId{client.window});
    }
    for (const Client& client : added) {
        track(client.window);
        if (const auto window = snapshot(client.window)) createdObservers_.post(queue_, *window);
    }
}

void Windows::track(xcb_window_t window) {
    model_[window].frame = findFrame(window);
    refresh(window);
}

std::optional<xcb_window_t> Windows::findFrame(xcb_window_t window) {
    xcb_connection_t* c = connection_.get();
    xcb_window_t topLevel = window;
    for (int depth = 0;; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, topLevel), nullptr));
        if (!tree || tree->parent == XCB_WINDOW_NONE || depth == maxTreeDepth) return std::nullopt;
        if (tree->parent == connection_.root()) break;
        topLevel = tree->parent;
    }
    if (topLevel == window || connection_.created(topLevel)) return std::nullopt; // not reparented: nothing around it
    // The window manager moves the frame, not the client within it: its moves are
    // what keeps the outer frame current.
    const std::uint32_t changes = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, topLevel, XCB_CW_EVENT_MASK, &changes);
    return topLevel;
}

std::optional<xcb_window_t> Windows::clientOf(xcb_window_t window) const {
    if (model_.contains(window)) return window;
    for (const auto& [client, tracked] : model_)
        if (tracked.frame == window) return client;
    return std::nullopt;
}

void Windows::configured(const xcb_configure_notify_event_t& event) {
    // Told once for the window itself; the same change told to its parent (the root,
    // watched for other reasons) is no other change.
    if (event.event != event.window) return;
    const auto client = clientOf(event.window);
    if (!client) return;
    Tracked& tracked = model_[*client];
    Geometry* g = tracked.geometry ? &*tracked.geometry : nullptr;
    // A window manager moves and resizes a window many times a second while the user
    // drags it, and a move of ours is told the same way: each change is known without a
    // question. A child of the root tells its position in root coordinates; a client
    // within a frame tells its size. Decorations and shadows that change tell so by
    // their own properties, and are read again then.
    if (g && event.window == tracked.frame && g->frameBox) {
        // The client moves with its frame; its own notice tells its new size.
        const Rect box{double(event.x), double(event.y), event.width + 2.0 * event.border_width,
                       event.height + 2.0 * event.border_width};
        g->client.x += box.x - g->frameBox->x;
        g->client.y += box.y - g->frameBox->y;
        // Decorations found from the frame itself are found again with its new size.
        if (g->placesClient && box.size() != g->frameBox->size()) tracked.stale = true;
        g->frameBox = box;
    } else if (g && event.window == *client && g->border == event.border_width) {
        g->client.width = event.width;
        g->client.height = event.height;
        // Without a frame, the position is its X border's corner; the client lies within
        // the border.
        if (!tracked.frame) {
            g->client.x = event.x + g->border;
            g->client.y = event.y + g->border;
        }
    } else {
        tracked.stale = true;
    }
}

std::optional<Windows::Geometry> Windows::refresh(xcb_window_t window) {
    const auto tracked = model_.find(window);
    if (tracked == model_.end()) return std::nullopt;
    tracked->second.geometry = readGeometry(window, tracked->second.frame);
    tracked->second.stale = false;
    return tracked->second.geometry;
}

void Windows::handle(const xcb_generic_event_t& event) {
    const auto type = event.response_type & 0x7F;
    if (type == XCB_DESTROY_NOTIFY) {
        const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (destroyed.window == checkWindow_) trusted_.reset();
        // Gone before the window manager lists it no more: absent from now on.
        if (const auto tracked = model_.find(destroyed.window); tracked != model_.end())
            tracked->second.geometry.reset();
        return;
    }
    if (type == XCB_REPARENT_NOTIFY) {
        const auto& reparented = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
        if (reparented.event == reparented.window && model_.contains(reparented.window)) track(reparented.window);
        return;
    }
    if (type == XCB_CONFIGURE_NOTIFY) {
        // One sent by the window manager (ICCCM's synthetic one) repeats what the
        // frame window's or the client's own configuration tells.
        if (event.response_type & 0x80) return;
        configured(reinterpret_cast<const xcb_configure_notify_event_t&>(event));
        return;
    }
    if (type != XCB_PROPERTY_NOTIFY) return;
    const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (notify.atom == connection_.atom("_NET_SUPPORTING_WM_CHECK") &&
        (notify.window == connection_.root() || notify.window == checkWindow_))
        trusted_.reset();
    const bool extents =
        notify.atom == connection_.atom("_NET_FRAME_EXTENTS") || notify.atom == connection_.atom("_GTK_FRAME_EXTENTS");
    if (!extents && notify.atom != connection_.atom("_NET_WM_STATE")) return;
    if (!model_.contains(notify.window)) return;
    const auto current = refresh(notify.window);
    if (!extents) return;
    const auto released = released_.find(notify.window);
    if (released == released_.end()) return;
    if (std::chrono::steady_clock::now() >= released->second.until) {
        released_.erase(released);
        return;
    }
    const auto frame = released->second.frame;
    if (!frame || !current || current->maximized || current->fullScreen) return;
    // Asked again only when the extents that showed ask for another request.
    if (toPixels(current->request(*frame)) != released->second.sent) moveResize(notify.window, *current, *frame);
}

void Windows::setFrames(std::vector<FrameRequest> requests, std::function<void(std::vector<bool>)> done) {
    // The X server answers within the call: what is there is known before it returns.
    done(place(requests));
}

std::vector<bool> Windows::place(const std::vector<FrameRequest>& requests) {
    std::vector<bool> placed(requests.size(), false);
    struct Sent {
        std::size_t index;
        xcb_window_t window;
        Rect before; // the outer frame before the request
        Rect request;
    };
    // Every request goes out before any is waited for: the window manager moves the
    // windows together.
    std::vector<Sent> sent;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto window = windowOf(requests[i].window);
        if (!window || !othersClient(*window)) continue;
        const Geometry* known = this->known(*window);
        if (!known) continue;
        const Rect before = known->outer();
        if (const auto request = requestFrame(*window, requests[i].frame))
            sent.push_back(Sent{i, *window, before, *request});
    }
    // Looked at once they have settled: a window manager configures a frame and its
    // client one request at a time, and what lies between is no frame of either. All
    // settle together, so a batch waits for the quiet once.
    std::vector<xcb_window_t> moved;
    for (const Sent& s : sent) moved.push_back(s.window);
    if (!moved.empty()) settled(moved, std::chrono::steady_clock::now() + frameWait);
    for (const Sent& s : sent) {
        const Rect& frame = requests[s.index].frame;
        if (awaitFrame(s.window, frame, s.request, std::chrono::steady_clock::now() + frameWait)) {
            placed[s.index] = true;
            continue;
        }
        // A window manager may hold a window in a tiling of its own and ignore moves, as
        // KWin holds one dropped into its tiles (a drag with Shift there): it lets go of
        // the window once the window is maximised, which is then released and placed
        // once more. Only a window left exactly where it was is held so: one that moved
        // elsewhere meanwhile was moved by someone else, the user perhaps, and stays.
        const auto after = refresh(s.window);
        if (!after || after->outer() != s.before) continue;
        if (!maximize(s.window, std::chrono::steady_clock::now() + releaseWait)) continue;
        if (const auto request = requestFrame(s.window, frame)) {
            const auto deadline = std::chrono::steady_clock::now() + frameWait;
            placed[s.index] = settled({s.window}, deadline) && awaitFrame(s.window, frame, *request, deadline);
        }
    }
    return placed;
}

std::optional<Rect> Windows::requestFrame(xcb_window_t window, const Rect& frame) {
    const Geometry* known = this->known(window);
    if (!known) return std::nullopt;
    std::optional<Geometry> current = *known;
    if (current->maximized || current->fullScreen) {
        // Such a window ignores moves until the window manager lets go of it. One still
        // held at the deadline is asked to move all the same, and found where it is.
        release(window, std::chrono::steady_clock::now() + releaseWait);
        current = refresh(window); // released, it may wear other decorations
        if (!current) return std::nullopt;
    }
    if (auto released = released_.find(window); released != released_.end()) {
        if (std::chrono::steady_clock::now() < released->second.until)
            released->second.frame = frame; // written again once the window's new frame extents show
        else
            released_.erase(released);
    }
    return moveResize(window, *current, frame);
}

namespace {

// Four edge widths from a property value; none when absent or junk.
std::optional<FrameExtents> extentsFrom(const std::optional<PropertyValue>& value) {
    const auto items = value ? asCardinals(*value, XCB_ATOM_CARDINAL, 4, 4) : std::nullopt;
    if (!items || std::any_of(items->begin(), items->end(), [](std::uint32_t v) { return v > maxFrameExtent; }))
        return std::nullopt;
    const auto& v = *items;
    return FrameExtents{double(v[0]), double(v[1]), double(v[2]), double(v[3])};
}

// What the window manager's frame window (a child of the root: its position is in
// root coordinates) adds around a client and its X border; none when it is junk.
std::optional<FrameExtents> frameAround(const Rect& client, double border, const xcb_get_geometry_reply_t& frame) {
    // Both boxes with their X borders: the client's border is counted once, on its own.
    const double frameBorder = frame.border_width;
    const FrameExtents around{
        client.x - border - frame.x,
        frame.x + frame.width + 2 * frameBorder - (client.x + client.w() + border),
        client.y - border - frame.y,
        frame.y + frame.height + 2 * frameBorder - (client.y + client.h() + border),
    };
    const auto believable = [](double extent) { return extent >= 0 && extent <= maxFrameExtent; };
    if (!believable(around.left) || !believable(around.right) || !believable(around.top) || !believable(around.bottom))
        return std::nullopt;
    return around;
}

} // namespace

FrameExtents Windows::Geometry::outset() const {
    return FrameExtents{decorations.left + border - shadow.left, decorations.right + border - shadow.right,
                        decorations.top + border - shadow.top, decorations.bottom + border - shadow.bottom};
}

Rect Windows::Geometry::request(const Rect& rootFrame) const {
    // North-west gravity places the window manager's frame at the point, or a window
    // it does not decorate (its X border's corner); the shadow of a client-side
    // decorated window lies within that. A window manager that publishes no frame
    // extents (i3) places the client's border corner there and its frame around it.
    // The window manager sizes the client; the outer frame adds its outset around it.
    const FrameExtents e = outset();
    const FrameExtents lead = placesClient ? decorations : FrameExtents{};
    return Rect{rootFrame.x - shadow.left + lead.left, rootFrame.y - shadow.top + lead.top,
                rootFrame.width - e.left - e.right, rootFrame.height - e.top - e.bottom};
}

std::optional<Windows::Geometry> Windows::readGeometry(xcb_window_t window, std::optional<xcb_window_t> frame) {
    // Everything asked together: one round trip.
    xcb_connection_t* c = connection_.get();
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto originCookie = xcb_translate_coordinates(c, window, connection_.root(), 0, 0);
    const auto frameCookie = frame ? std::optional(xcb_get_geometry(c, *frame)) : std::nullopt;
    const auto values = properties_.read({{window, connection_.atom("_NET_FRAME_EXTENTS"), 4 * 4},
                                          {window, connection_.atom("_GTK_FRAME_EXTENTS"), 4 * 4},
                                          {window, connection_.atom("_NET_WM_STATE"), Properties::maxListItems * 4}});
    Reply<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, originCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> frameBox(frameCookie ? xcb_get_geometry_reply(c, *frameCookie, nullptr) : nullptr);
    if (!size || !origin) return std::nullopt;
    Geometry g;
    g.client = Rect{double(origin->dst_x), double(origin->dst_y), double(size->width), double(size->height)};
    g.border = size->border_width;
    if (frameBox)
        g.frameBox = Rect{double(frameBox->x), double(frameBox->y), frameBox->width + 2.0 * frameBox->border_width,
                          frameBox->height + 2.0 * frameBox->border_width};
    if (values[0] && values[0]->type != XCB_ATOM_NONE) {
        g.decorations = extentsFrom(values[0]).value_or(FrameExtents{});
    } else if (const auto around = frameBox ? frameAround(g.client, g.border, *frameBox) : std::nullopt) {
        g.decorations = *around;
        g.placesClient = true;
    }
    // A shadow wider than the window itself is junk.
    if (const auto shadow = extentsFrom(values[1]);
        shadow && shadow->left + shadow->right < g.client.w() && shadow->top + shadow->bottom < g.client.h())
        g.shadow = *shadow;
    if (values[2])
        g.states =
            asCardinals(*values[2], XCB_ATOM_ATOM, 0, Properties::maxListItems).value_or(std::vector<xcb_atom_t>{});
    g.maximized = hasAnyState(g.states, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
    g.fullScreen = hasAnyState(g.states, {"_NET_WM_STATE_FULLSCREEN"});
    g.minimized = hasAnyState(g.states, {"_NET_WM_STATE_HIDDEN"});
    return g;
}

Rect Windows::Geometry::outer() const {
    const FrameExtents e = outset();
    return Rect{client.x - e.left, client.y - e.top, client.w() + e.left + e.right, client.h() + e.top + e.bottom};
}

bool Windows::hasAnyState(const std::vector<xcb_atom_t>& states, std::initializer_list<const char*> wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const char* name) {
        return std::find(states.begin(), states.end(), connection_.atom(name)) != states.end();
    });
}

bool Windows::maximize(xcb_window_t window, std::chrono::steady_clock::time_point deadline) {
    const auto current = refresh(window);
    if (!current || current->maximized || current->fullScreen) return false;
    requestState(connection_, window, StateChange::add, "_NET_WM_STATE_MAXIMIZED_HORZ", nullptr);
    for (;;) {
        if (!awaitStateChange(connection_, window, deadline)) return false;
        const auto now = refresh(window); // asked to change, it is read afresh
        if (!now) return false;
        if (now->maximized) return true;
    }
}

void Windows::release(xcb_window_t window, std::chrono::steady_clock::time_point deadline) {
    // Each state is asked to go once: a window that leaves full screen may come back
    // maximised, as it was before.
    bool fullScreenAsked = false;
    bool maximizedAsked = false;
    for (;;) {
        const auto current = refresh(window);
        if (!current) return;
        if (!current->fullScreen && !current->maximized) break;
        if (current->fullScreen && !fullScreenAsked) {
            requestState(connection_, window, StateChange::remove, "_NET_WM_STATE_FULLSCREEN", nullptr);
            fullScreenAsked = true;
        }
        if (current->maximized && !maximizedAsked) {
            requestState(connection_, window, StateChange::remove, "_NET_WM_STATE_MAXIMIZED_VERT",
                         "_NET_WM_STATE_MAXIMIZED_HORZ");
            maximizedAsked = true;
        }
        if (!awaitStateChange(connection_, window, deadline)) {
            Debug::log([] { return std::string("the window manager did not release a window in time"); });
            return;
        }
    }
    // Released, it may wear other decorations (the window manager's, published after
    // the state) and draw a shadow again (a client-side decorated window, once it has
    // learnt of the change): what is written meanwhile is written again when they show.
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(released_, [now](const auto& entry) { return entry.second.until <= now; });
    released_[window] = Released{now + extentsWait, std::nullopt, std::nullopt};
}

Rect Windows::moveResize(xcb_window_t window, const Geometry& geometry, const Rect& frame) {
    const Rect wanted = toPixels(geometry.request(frame));
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = connection_.atom("_NET_MOVERESIZE_WINDOW");
    message.data.data32[0] = gravityNorthWest | setPosition | setSize | sourceTool;
    message.data.data32[1] = static_cast<std::uint32_t>(static_cast<std::int32_t>(wanted.x));
    message.data.data32[2] = static_cast<std::uint32_t>(static_cast<std::int32_t>(wanted.y));
    message.data.data32[3] = static_cast<std::uint32_t>(wanted.width);
    message.data.data32[4] = static_cast<std::uint32_t>(wanted.height);
    xcb_send_event(connection_.get(), 0, connection_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_.get());
    if (const auto released = released_.find(window); released != released_.end()) released->second.sent = wanted;
    return wanted;
}

bool Windows::awaitFrame(xcb_window_t window, const Rect& frame, Rect sent,
                         std::chrono::steady_clock::time_point deadline) {
    const Rect& target = frame;
    const auto there = [&](const Geometry& g) {
        const Rect outer = g.outer();
        return !g.maximized && !g.fullScreen && std::abs(outer.x - target.x) <= frameTolerance &&
               std::abs(outer.y - target.y) <= frameTolerance;
    };
    for (;;) {
        // What the model was told answers; a window it does not show there is read
        // afresh before anything is decided, as not every change is told by itself.
        const Geometry* current = known(window);
        if (current && !there(*current)) {
            refresh(window);
            current = known(window);
        }
        if (!current) return false;
        if (there(*current)) return true;
        if (!current->maximized && !current->fullScreen && toPixels(current->request(target)) != sent)
            sent = moveResize(window, *current, frame);
        if (!settled({window}, deadline)) {
            Debug::log([] { return std::string("the window manager did not move a window to the frame asked"); });
            return false;
        }
    }
}

bool Windows::settled(const std::vector<xcb_window_t>& windows, std::chrono::steady_clock::time_point deadline) {
    const xcb_atom_t frameAtoms[] = {connection_.atom("_NET_FRAME_EXTENTS"), connection_.atom("_GTK_FRAME_EXTENTS"),
                                     connection_.atom("_NET_WM_STATE")};
    // The clients and their window managers' frames.
    std::vector<xcb_window_t> watched = windows;
    for (const xcb_window_t window : windows)
        if (const auto tracked = model_.find(window); tracked != model_.end() && tracked->second.frame)
            watched.push_back(*tracked->second.frame);
    const auto isWatched = [&](xcb_window_t window) {
        return std::find(watched.begin(), watched.end(), window) != watched.end();
    };
    // The model follows what is told meanwhile, so a frame is known without a question
    // when the wait ends; handed out later, the same notices change nothing more.
    const auto aboutTheFrame = [&](const xcb_generic_event_t& event) {
        const auto type = event.response_type & 0x7F;
        if (type == XCB_DESTROY_NOTIFY) {
            const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            if (const auto tracked = model_.find(destroyed.window); tracked != model_.end())
                tracked->second.geometry.reset();
            return isWatched(destroyed.window);
        }
        if (type == XCB_CONFIGURE_NOTIFY) {
            const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (!(event.response_type & 0x80)) configured(configure);
            return isWatched(configure.window);
        }
        if (type != XCB_PROPERTY_NOTIFY) return false;
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (std::find(std::begin(frameAtoms), std::end(frameAtoms), notify.atom) == std::end(frameAtoms)) return false;
        // Its state, decorations or shadow changed: read again when next asked about.
        if (const auto tracked = model_.find(notify.window); tracked != model_.end()) tracked->second.stale = true;
        return std::find(windows.begin(), windows.end(), notify.window) != windows.end();
    };
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        const auto quietUntil = now + settleTime;
        if (!connection_.awaitEvent(aboutTheFrame, std::min(deadline, quietUntil)))
            return std::chrono::steady_clock::now() >= quietUntil;
    }
}

} // namespace tessadex::x11
