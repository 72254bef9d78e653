#include "platform/x11/accessibility.h"

#include "diagnostics/debug.h"
#include "platform/x11/window_state.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tessadex::x11 {

using platform::AttributeValue;
using platform::Element;

namespace {

// Error codes of the accessibility vocabulary the system expects from observers.
constexpr int errorIllegalArgument = -25201;
constexpr int errorNotificationUnsupported = -25207;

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
// _NET_WM_DESKTOP of a window shown on every desktop.
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

std::int32_t toCoordinate(double value) {
    return static_cast<std::int32_t>(std::clamp(std::round(value), -32768.0, 32767.0));
}
std::int32_t toLength(double value) { return static_cast<std::int32_t>(std::clamp(std::round(value), 1.0, 32767.0)); }

// A rectangle in whole pixels, as a request carries it.
Rect toPixels(const Rect& r) {
    return Rect{double(toCoordinate(r.x)), double(toCoordinate(r.y)), double(toLength(r.width)),
                double(toLength(r.height))};
}

std::optional<xcb_window_t> windowOf(const Element& element) {
    if (element.kind != Element::Kind::node || element.id <= 0 || element.id > 0xFFFFFFFF) return std::nullopt;
    return static_cast<xcb_window_t>(element.id);
}

} // namespace

struct Accessibility::ObserverState {
    platform::Pid pid;
    std::function<void(const Element&)> callback;
    bool registered = false;
    bool scheduled = false;
};

class Accessibility::Observer : public platform::WindowObserver {
public:
    explicit Observer(std::shared_ptr<ObserverState> state) : state_(std::move(state)) {}
    int addNotification(const Element& application, const std::string& name) override {
        if (name != "AXWindowCreated") return errorNotificationUnsupported;
        if (application.kind != Element::Kind::application || application.id != state_->pid)
            return errorIllegalArgument;
        state_->registered = true;
        return 0;
    }
    void schedule() override { state_->scheduled = true; }
    void unschedule() override { state_->scheduled = false; }

private:
    std::shared_ptr<ObserverState> state_;
};

Accessibility::Accessibility(Connection& connection, Properties& properties, ClientList& clients,
                             const Displays& displays, platform::MainQueue& queue)
    : connection_(connection), properties_(properties), clients_(clients), displays_(displays), queue_(queue) {
    connection_.intern({"_NET_SUPPORTING_WM_CHECK", "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS", "_NET_WM_STATE",
                        "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_HIDDEN",
                        "_NET_WM_STATE_FULLSCREEN", "_NET_MOVERESIZE_WINDOW", "_NET_CURRENT_DESKTOP",
                        "_NET_WM_DESKTOP"});
    clients_.addListener(
        [this](const std::vector<Client>& added, const std::vector<Client>&) { windowsAppeared(added); });
    connection_.addEventHandler([this](const xcb_generic_event_t& event) { handle(event); });
}

bool Accessibility::isProcessTrusted(bool prompt) {
    if (!trusted_) trusted_ = windowManagerRuns();
    if (prompt && !*trusted_)
        Debug::log([] { return std::string("no EWMH window manager runs: windows cannot be moved until one starts"); });
    return *trusted_;
}

bool Accessibility::windowManagerRuns() {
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

Element Accessibility::applicationElement(platform::Pid pid) { return Element{Element::Kind::application, pid}; }

Element Accessibility::systemWideElement() { return Element{Element::Kind::systemWide, 0}; }

std::optional<AttributeValue> Accessibility::copyAttribute(const Element& element, const std::string& name) {
    if (element.kind == Element::Kind::application)
        return applicationAttribute(static_cast<platform::Pid>(element.id), name);
    if (auto window = windowOf(element)) return windowAttribute(*window, name);
    return std::nullopt;
}

std::optional<AttributeValue> Accessibility::applicationAttribute(platform::Pid pid, const std::string& name) {
    if (name == "AXWindows") {
        std::vector<xcb_window_t> own;
        for (const Client& client : clients_.clients())
            if (client.isApplicationWindow() && client.pid == pid) own.push_back(client.window);
        std::vector<Element> windows;
        for (xcb_window_t window : onCurrentDesktop(own)) windows.push_back(windowElement(window));
        return windows;
    }
    if (name == "AXFocusedWindow") {
        const auto active = clients_.activeWindow();
        const Client* client = active ? clients_.find(*active) : nullptr;
        // Our own windows (the share's mirror) are never another program's focused
        // window: a command must not move them.
        if (!client || !client->isApplicationWindow() || client->pid != pid || pid == ::getpid()) return std::nullopt;
        return windowElement(client->window);
    }
    return std::nullopt;
}

std::vector<xcb_window_t> Accessibility::onCurrentDesktop(const std::vector<xcb_window_t>& windows) {
    if (windows.empty()) return windows;
    // The current desktop and every window's, in one round trip.
    std::vector<Properties::Request> requests{{connection_.root(), connection_.atom("_NET_CURRENT_DESKTOP"), 4}};
    for (xcb_window_t window : windows) requests.push_back({window, connection_.atom("_NET_WM_DESKTOP"), 4});
    const auto values = properties_.read(requests);
    const auto desktopOf = [&](std::size_t i) -> std::optional<std::uint32_t> {
        if (!values[i]) return std::nullopt;
        const auto items = asCardinals(*values[i], XCB_ATOM_CARDINAL, 1, 1);
        return items ? std::optional(items->front()) : std::nullopt;
    };
    // Without desktops, or on a window manager that does not say, every window counts.
    const auto current = desktopOf(0);
    if (!current) return windows;
    std::vector<xcb_window_t> shown;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto desktop = desktopOf(i + 1);
        if (!desktop || *desktop == *current || *desktop == allDesktops) shown.push_back(windows[i]);
    }
    return shown;
}

std::optional<AttributeValue> Accessibility::windowAttribute(xcb_window_t window, const std::string& name) {
    const Client* client = clients_.find(window);
    const bool managed = client && client->isApplicationWindow();
    if (name == "AXRole") return managed ? std::optional<AttributeValue>(std::string("AXWindow")) : std::nullopt;
    if (name == "AXSubrole") {
        if (!managed) return std::nullopt;
        if (client->type == WindowType::normal && !client->transient) return std::string("AXStandardWindow");
        if (client->type == WindowType::dialog) return std::string("AXDialog");
        return std::string("AXFloatingWindow");
    }
    if (name == "AXMinimized" || name == "AXFullScreen") {
        if (!managed) return std::nullopt;
        const auto set = hasState(window, name == "AXMinimized" ? "_NET_WM_STATE_HIDDEN" : "_NET_WM_STATE_FULLSCREEN");
        if (!set) return std::nullopt;
        return *set;
    }
    if (name == "AXPosition" || name == "AXSize") {
        const auto frame = outerFrame(window);
        if (!frame) return std::nullopt;
        if (name == "AXSize") return frame->size();
        const Point origin = displays_.primaryOrigin();
        return Point{frame->x - origin.x, frame->y - origin.y};
    }
    if (name == "AXParent") {
        const auto parent = parentOf(window);
        if (!parent) return std::nullopt;
        return windowElement(*parent);
    }
    if (name == "AXWindow") {
        // The client that a window lies inside; the client itself is a window already.
        auto ancestor = parentOf(window);
        for (int depth = 0; ancestor && depth < maxTreeDepth; ++depth) {
            if (const Client* owner = clients_.find(*ancestor); owner && owner->isApplicationWindow())
                return windowElement(*ancestor);
            ancestor = parentOf(*ancestor);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool Accessibility::setFrame(const Element& element, const Rect& frame) {
    const auto window = windowOf(element);
    if (!window) return false;
    const Client* client = clients_.find(*window);
    if (!client || !client->isApplicationWindow()) return false;
    const auto before = geometry(*window);
    if (!before) return false;
    watch(*window);
    if (place(*window, frame)) return true;
    // A window manager may hold a window in a tiling of its own and ignore moves, as
    // KWin holds one dropped into its tiles (a drag with Shift there): it lets go of
    // the window once the window is maximised, which is then released and placed once
    // more. Only a window left exactly where it was is held so: one that moved
    // elsewhere meanwhile was moved by someone else, the user perhaps, and stays.
    snapshot_->erase(*window);
    const auto after = geometry(*window);
    if (!after || after->outer() != before->outer()) return false;
    return maximize(*window, std::chrono::steady_clock::now() + releaseWait) && place(*window, frame);
}

bool Accessibility::place(xcb_window_t window, const Rect& frame) {
    auto current = geometry(window);
    if (!current) return false;
    if (current->maximized || current->fullScreen) {
        // Such a window ignores moves until the window manager lets go of it. One still
        // held at the deadline is asked to move all the same, and found where it is.
        release(window, std::chrono::steady_clock::now() + releaseWait);
        current = geometry(window); // released, it may wear other decorations
        if (!current) return false;
    }
    if (auto released = released_.find(window); released != released_.end()) {
        if (std::chrono::steady_clock::now() < released->second.until)
            released->second.frame = frame; // written again once the window's new frame extents show
        else
            released_.erase(released);
    }
    const Rect sent = moveResize(window, *current, frame);
    return awaitFrame(window, frame, sent, std::chrono::steady_clock::now() + frameWait);
}

void Accessibility::handle(const xcb_generic_event_t& event) {
    // Whatever happened may have changed the windows read in this task.
    snapshot_->clear();
    const auto type = event.response_type & 0x7F;
    if (type == XCB_DESTROY_NOTIFY && reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == checkWindow_)
        trusted_.reset();
    if (type != XCB_PROPERTY_NOTIFY) return;
    const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (notify.atom == connection_.atom("_NET_SUPPORTING_WM_CHECK") &&
        (notify.window == connection_.root() || notify.window == checkWindow_))
        trusted_.reset();
    if (notify.atom != connection_.atom("_NET_FRAME_EXTENTS") && notify.atom != connection_.atom("_GTK_FRAME_EXTENTS"))
        return;
    const auto released = released_.find(notify.window);
    if (released == released_.end()) return;
    if (std::chrono::steady_clock::now() >= released->second.until) {
        released_.erase(released);
        return;
    }
    const auto frame = released->second.frame;
    const auto current = geometry(notify.window);
    if (!frame || !current || current->maximized || current->fullScreen) return;
    // Asked again only when the extents that showed ask for another request.
    if (toPixels(current->request(toRoot(*frame))) != released->second.sent)
        moveResize(notify.window, *current, *frame);
}

std::optional<Element> Accessibility::elementAtPosition(const Element& systemWide, float x, float y) {
    if (systemWide.kind != Element::Kind::systemWide) return std::nullopt;
    const Point origin = displays_.primaryOrigin();
    const auto rootX = static_cast<std::int16_t>(toCoordinate(double(x) + origin.x));
    const auto rootY = static_cast<std::int16_t>(toCoordinate(double(y) + origin.y));
    // Down the stacking order from the root: the server names the topmost mapped child
    // at the point on each level, until a client is reached.
    xcb_connection_t* c = connection_.get();
    xcb_window_t current = connection_.root();
    std::optional<xcb_window_t> topLevel;
    std::optional<xcb_window_t> deepest;
    for (int depth = 0; depth < maxTreeDepth; ++depth) {
        Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, connection_.root(), current, rootX, rootY), nullptr));
        if (!reply || reply->child == XCB_WINDOW_NONE) break;
        current = reply->child;
        if (!topLevel) topLevel = current;
        deepest = current;
        if (const Client* client = clients_.find(current); client && client->isApplicationWindow())
            return windowElement(current);
    }
    if (!deepest) return std::nullopt;
    // On a title bar or a border the point lies in the window manager's frame, beside
    // the client rather than in it; the window there is the client that frame holds.
    if (const auto client = clientInside(*topLevel)) return windowElement(*client);
    return windowElement(*deepest);
}

std::optional<xcb_window_t> Accessibility::clientInside(xcb_window_t topLevel) {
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
            if (const Client* client = clients_.find(window); client && client->isApplicationWindow()) return window;
        searched += next.size();
        level = std::move(next);
    }
    return std::nullopt;
}

std::optional<platform::Pid> Accessibility::pid(const Element& element) {
    if (element.kind == Element::Kind::application) return static_cast<platform::Pid>(element.id);
    if (auto window = windowOf(element)) return clients_.pidOf(*window);
    return std::nullopt;
}

std::uint64_t Accessibility::hash(const Element& element) {
    // Window ids fit in 32 bits and process ids in 22: the kind above them keeps
    // elements of different kinds apart.
    return static_cast<std::uint64_t>(element.kind) << 48 ^ static_cast<std::uint64_t>(element.id);
}

platform::ObserverResult Accessibility::createObserver(platform::Pid pid,
                                                       std::function<void(const Element&)> callback) {
    auto state = std::make_shared<ObserverState>(ObserverState{pid, std::move(callback)});
    std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
    observers_.push_back(state);
    return {0, std::make_unique<Observer>(std::move(state))};
}

void Accessibility::windowsAppeared(const std::vector<Client>& added) {
    for (const Client& client : added) {
        if (!client.isApplicationWindow() || !client.pid) continue;
        for (const auto& weak : observers_) {
            const auto state = weak.lock();
            if (!state || state->pid != *client.pid || !state->registered || !state->scheduled) continue;
            // Delivered on the main queue, and only to an observer still scheduled then.
            queue_.post([weak, window = client.window] {
                if (const auto observer = weak.lock(); observer && observer->scheduled)
                    observer->callback(windowElement(window));
            });
        }
    }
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

} // namespace

FrameExtents Accessibility::Geometry::outset() const {
    return FrameExtents{decorations.left + border - shadow.left, decorations.right + border - shadow.right,
                        decorations.top + border - shadow.top, decorations.bottom + border - shadow.bottom};
}

Rect Accessibility::Geometry::request(const Rect& rootFrame) const {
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

std::optional<FrameExtents> Accessibility::frameAround(xcb_window_t window, const Geometry& g) {
    xcb_window_t topLevel = window;
    for (int depth = 0;; ++depth) {
        const auto parent = parentOf(topLevel);
        if (!parent || depth == maxTreeDepth) return std::nullopt;
        if (*parent == connection_.root()) break;
        topLevel = *parent;
    }
    if (topLevel == window) return std::nullopt; // not reparented: nothing around it
    xcb_connection_t* c = connection_.get();
    // A child of the root: its position is in root coordinates.
    Reply<xcb_get_geometry_reply_t> frame(xcb_get_geometry_reply(c, xcb_get_geometry(c, topLevel), nullptr));
    if (!frame) return std::nullopt;
    // Both boxes with their X borders: the client's border is counted once, on its own.
    const double frameBorder = frame->border_width;
    const FrameExtents around{
        g.client.x - g.border - frame->x,
        frame->x + frame->width + 2 * frameBorder - (g.client.x + g.client.w() + g.border),
        g.client.y - g.border - frame->y,
        frame->y + frame->height + 2 * frameBorder - (g.client.y + g.client.h() + g.border),
    };
    const auto believable = [](double extent) { return extent >= 0 && extent <= maxFrameExtent; };
    if (!believable(around.left) || !believable(around.right) || !believable(around.top) || !believable(around.bottom))
        return std::nullopt;
    return around;
}

std::optional<Accessibility::Geometry> Accessibility::geometry(xcb_window_t window) {
    if (const auto known = snapshot_->find(window); known != snapshot_->end()) return known->second;
    auto read = readGeometry(window);
    if (!read) return std::nullopt;
    if (snapshot_->empty())
        queue_.post([snapshot = std::weak_ptr(snapshot_)] {
            if (const auto current = snapshot.lock()) current->clear();
        });
    snapshot_->emplace(window, *read);
    return read;
}

std::optional<Accessibility::Geometry> Accessibility::readGeometry(xcb_window_t window) {
    xcb_connection_t* c = connection_.get();
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto originCookie = xcb_translate_coordinates(c, window, connection_.root(), 0, 0);
    const auto values = properties_.read({{window, connection_.atom("_NET_FRAME_EXTENTS"), 4 * 4},
                                          {window, connection_.atom("_GTK_FRAME_EXTENTS"), 4 * 4},
                                          {window, connection_.atom("_NET_WM_STATE"), Properties::maxListItems * 4}});
    Reply<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, originCookie, nullptr));
    if (!size || !origin) return std::nullopt;
    Geometry g;
    g.client = Rect{double(origin->dst_x), double(origin->dst_y), double(size->width), double(size->height)};
    g.border = size->border_width;
    if (values[0] && values[0]->type != XCB_ATOM_NONE) {
        g.decorations = extentsFrom(values[0]).value_or(FrameExtents{});
    } else if (const auto around = frameAround(window, g)) {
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
    return g;
}

Rect Accessibility::Geometry::outer() const {
    const FrameExtents e = outset();
    return Rect{client.x - e.left, client.y - e.top, client.w() + e.left + e.right, client.h() + e.top + e.bottom};
}

std::optional<Rect> Accessibility::outerFrame(xcb_window_t window) {
    const auto g = geometry(window);
    if (!g) return std::nullopt;
    return g->outer();
}

std::optional<bool> Accessibility::hasState(xcb_window_t window, const char* state) {
    const auto g = geometry(window);
    if (!g) return std::nullopt;
    return std::find(g->states.begin(), g->states.end(), connection_.atom(state)) != g->states.end();
}

std::optional<xcb_window_t> Accessibility::parentOf(xcb_window_t window) {
    xcb_connection_t* c = connection_.get();
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree || tree->parent == XCB_WINDOW_NONE) return std::nullopt;
    return tree->parent;
}

bool Accessibility::hasAnyState(const std::vector<xcb_atom_t>& states, std::initializer_list<const char*> wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const char* name) {
        return std::find(states.begin(), states.end(), connection_.atom(name)) != states.end();
    });
}

void Accessibility::watch(xcb_window_t window) {
    const std::uint32_t changes = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_.get(), window, XCB_CW_EVENT_MASK, &changes);
}

bool Accessibility::maximize(xcb_window_t window, std::chrono::steady_clock::time_point deadline) {
    snapshot_->erase(window);
    const auto current = geometry(window);
    if (!current || current->maximized || current->fullScreen) return false;
    requestState(connection_, window, StateChange::add, "_NET_WM_STATE_MAXIMIZED_HORZ", nullptr);
    for (;;) {
        snapshot_->erase(window); // asked to change, it is read afresh
        if (!awaitStateChange(connection_, window, deadline)) return false;
        const auto now = geometry(window);
        if (!now) return false;
        if (now->maximized) return true;
    }
}

void Accessibility::release(xcb_window_t window, std::chrono::steady_clock::time_point deadline) {
    // Each state is asked to go once: a window that leaves full screen may come back
    // maximised, as it was before.
    bool fullScreenAsked = false;
    bool maximizedAsked = false;
    for (;;) {
        snapshot_->erase(window);
        const auto current = geometry(window);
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

Rect Accessibility::toRoot(const Rect& frame) const {
    const Point origin = displays_.primaryOrigin();
    return Rect{frame.x + origin.x, frame.y + origin.y, frame.width, frame.height};
}

Rect Accessibility::moveResize(xcb_window_t window, const Geometry& geometry, const Rect& frame) {
    const Rect wanted = toPixels(geometry.request(toRoot(frame)));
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
    snapshot_->erase(window);
    if (const auto released = released_.find(window); released != released_.end()) released->second.sent = wanted;
    return wanted;
}

bool Accessibility::awaitFrame(xcb_window_t window, const Rect& frame, Rect sent,
                               std::chrono::steady_clock::time_point deadline) {
    const Rect target = toRoot(frame);
    for (;;) {
        // Looked at once it has settled: a window manager configures its frame and the
        // client one request at a time, and what lies between is no frame of either.
        if (!settled(window, deadline)) {
            Debug::log([] { return std::string("the window manager did not move a window to the frame asked"); });
            snapshot_->erase(window); // it may still move, later in this task
            return false;
        }
        snapshot_->erase(window);
        const auto current = geometry(window);
        if (!current) return false;
        if (current->maximized || current->fullScreen) continue;
        const Rect outer = current->outer();
        if (std::abs(outer.x - target.x) <= frameTolerance && std::abs(outer.y - target.y) <= frameTolerance)
            return true;
        if (toPixels(current->request(target)) != sent) sent = moveResize(window, *current, frame);
    }
}

bool Accessibility::settled(xcb_window_t window, std::chrono::steady_clock::time_point deadline) {
    const xcb_atom_t frameAtoms[] = {connection_.atom("_NET_FRAME_EXTENTS"), connection_.atom("_GTK_FRAME_EXTENTS"),
                                     connection_.atom("_NET_WM_STATE")};
    const auto aboutTheFrame = [&](const xcb_generic_event_t& event) {
        const auto type = event.response_type & 0x7F;
        if (type == XCB_CONFIGURE_NOTIFY)
            return reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == window;
        if (type != XCB_PROPERTY_NOTIFY) return false;
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        return notify.window == window &&
               std::find(std::begin(frameAtoms), std::end(frameAtoms), notify.atom) != std::end(frameAtoms);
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
