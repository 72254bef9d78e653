#include "platform/x11/displays.h"

#include "diagnostics/debug.h"
#include "platform/x11/properties.h"

#include <xcb/randr.h>

#include <algorithm>

namespace tessadex::x11 {

namespace {

bool isBuiltinConnector(const std::string& connector) {
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (connector.starts_with(prefix)) return true;
    return false;
}

bool overlaps(const Rect& a, const Rect& b) {
    const auto common = intersection(a, b);
    return common && common->w() > 0 && common->h() > 0;
}

// The monitor without the bands that struts reserve across it, root coordinates.
Rect visibleRect(const Rect& monitor, const std::vector<Strut>& struts, double rootWidth, double rootHeight) {
    double x0 = monitor.minX(), x1 = monitor.maxX(), y0 = monitor.minY(), y1 = monitor.maxY();
    const auto band = [](double x, double y, double w, double h) { return Rect{x, y, w, h}; };
    for (const Strut& s : struts) {
        if (s.top > 0 && overlaps(monitor, band(s.topStartX, 0, s.topEndX - s.topStartX + 1, s.top)))
            y0 = std::max(y0, s.top);
        if (s.bottom > 0 &&
            overlaps(monitor, band(s.bottomStartX, rootHeight - s.bottom, s.bottomEndX - s.bottomStartX + 1, s.bottom)))
            y1 = std::min(y1, rootHeight - s.bottom);
        if (s.left > 0 && overlaps(monitor, band(0, s.leftStartY, s.left, s.leftEndY - s.leftStartY + 1)))
            x0 = std::max(x0, s.left);
        if (s.right > 0 &&
            overlaps(monitor, band(rootWidth - s.right, s.rightStartY, s.right, s.rightEndY - s.rightStartY + 1)))
            x1 = std::min(x1, rootWidth - s.right);
    }
    // Docks that claim the whole monitor leave it as it is rather than with no room at all.
    if (x1 <= x0 || y1 <= y0) return monitor;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// The visible rectangle without what the work area keeps beyond the struts: along
// each edge of the root, the struts reserve their widest band there (as window
// managers compute their work area); a work area that keeps more shows a panel
// that sets no strut, and every monitor gives up what reaches into that band.
Rect withinWorkArea(const Rect& visible, const Rect& workArea, const std::vector<Strut>& struts, double rootWidth,
                    double rootHeight) {
    double left = 0, right = 0, top = 0, bottom = 0;
    for (const Strut& s : struts) {
        left = std::max(left, s.left);
        right = std::max(right, s.right);
        top = std::max(top, s.top);
        bottom = std::max(bottom, s.bottom);
    }
    double x0 = visible.minX(), x1 = visible.maxX(), y0 = visible.minY(), y1 = visible.maxY();
    if (workArea.minX() > left) x0 = std::max(x0, workArea.minX());
    if (workArea.maxX() < rootWidth - right) x1 = std::min(x1, workArea.maxX());
    if (workArea.minY() > top) y0 = std::max(y0, workArea.minY());
    if (workArea.maxY() < rootHeight - bottom) y1 = std::min(y1, workArea.maxY());
    if (x1 <= x0 || y1 <= y0) return visible;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

} // namespace

std::vector<platform::Screen> layoutScreens(std::vector<Monitor> monitors, const std::vector<Strut>& struts,
                                            double rootWidth, double rootHeight, const std::optional<Rect>& workArea) {
    std::stable_partition(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    std::vector<platform::Screen> screens;
    for (const Monitor& m : monitors) {
        platform::Screen s;
        s.frame = m.frame;
        Rect visible = visibleRect(m.frame, struts, rootWidth, rootHeight);
        if (workArea) visible = withinWorkArea(visible, *workArea, struts, rootWidth, rootHeight);
        s.visibleFrame = visible;
        s.localizedName = m.edid && m.edid->name ? *m.edid->name : m.name;
        // Every monitor gets a number, so that it can be captured: its output, or for a
        // virtual monitor its name's atom. Only one with an EDID identifies itself;
        // the others are known by their names rather than all sharing "0-0-0".
        s.displayNumber = m.output ? *m.output : m.nameAtom;
        s.identified = m.output && m.edid;
        if (s.identified) {
            s.builtin = isBuiltinConnector(m.connector);
            s.vendor = m.edid->vendor;
            s.model = m.edid->model;
            s.serial = m.edid->serial;
        }
        screens.push_back(std::move(s));
    }
    return screens;
}

std::optional<Strut> strutFrom(const std::vector<std::uint32_t>& values, double rootWidth, double rootHeight) {
    const auto v = [&](std::size_t i) { return static_cast<double>(values[i]); };
    if (values.size() == 12) return Strut{v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11)};
    if (values.size() == 4) // the older form reserves along whole edges
        return Strut{v(0), v(1), v(2), v(3), 0, rootHeight - 1, 0, rootHeight - 1, 0, rootWidth - 1, 0, rootWidth - 1};
    return std::nullopt;
}

bool sameScreens(const std::vector<platform::Screen>& a, const std::vector<platform::Screen>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const platform::Screen& x, const platform::Screen& y) {
        return x.frame == y.frame && x.visibleFrame == y.visibleFrame && x.localizedName == y.localizedName &&
               x.displayNumber == y.displayNumber && x.identified == y.identified && x.builtin == y.builtin &&
               x.vendor == y.vendor && x.model == y.model && x.serial == y.serial;
    });
}

Displays::Displays(Connection& connection, Properties& properties, ClientList& clients, platform::MainQueue& queue,
                   platform::NotificationCenter& notifications)
    : connection_(connection), properties_(properties), clients_(clients), queue_(queue),
      notifications_(notifications) {
    xcb_connection_t* c = connection_.get();
    // The extension and the atoms asked together.
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    connection_.intern({"_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT", "EDID"});
    if (const auto* randr = xcb_get_extension_data(c, &xcb_randr_id); randr && randr->present) {
        randrEventBase_ = randr->first_event;
        Reply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        hasMonitors_ = version && (version->major_version > 1 || version->minor_version >= 5);
        xcb_randr_select_input(c, connection_.root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    }
    // Virtual monitors change with no RandR event, only a ConfigureNotify of the root;
    // the work area is a property of the root.
    connection_.selectRootEvents(XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    connection_.addEventHandler([this](const xcb_generic_event_t& event) { handle(event); });
    // Docks may change the space they reserve at any time: the client list watches
    // every client's properties.
    clients_.addListener([this](const std::vector<Client>& added, const std::vector<Client>& removed) {
        const auto isDock = [](const Client& client) { return client.type == WindowType::dock; };
        if (std::any_of(added.begin(), added.end(), isDock) || std::any_of(removed.begin(), removed.end(), isDock))
            invalidate();
    });
    announced_ = screens();
}

std::vector<platform::Screen> Displays::screens() const {
    if (dirty_) refresh();
    return screens_;
}

void Displays::handle(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7F;
    if (randrEventBase_ != 0 &&
        (type == randrEventBase_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEventBase_ + XCB_RANDR_NOTIFY)) {
        invalidate();
    } else if (type == XCB_CONFIGURE_NOTIFY) {
        if (reinterpret_cast<const xcb_configure_notify_event_t&>(event).window == connection_.root()) invalidate();
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (notify.window == connection_.root() && (notify.atom == connection_.atom("_NET_WORKAREA") ||
                                                    notify.atom == connection_.atom("_NET_CURRENT_DESKTOP"))) {
            invalidate();
            return;
        }
        if (notify.atom != connection_.atom("_NET_WM_STRUT_PARTIAL") &&
            notify.atom != connection_.atom("_NET_WM_STRUT"))
            return;
        if (const Client* client = clients_.find(notify.window); client && client->type == WindowType::dock)
            invalidate();
    }
}

void Displays::invalidate() {
    dirty_ = true;
    if (announcementPending_) return;
    // A rearrangement arrives as a burst of events: compare once, after the burst.
    announcementPending_ = true;
    queue_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        announcementPending_ = false;
        announceIfChanged();
    });
}

void Displays::announceIfChanged() {
    auto current = screens();
    if (sameScreens(current, announced_)) return;
    announced_ = std::move(current);
    Debug::log([&] { return "displays changed: " + std::to_string(announced_.size()) + " display(s)"; });
    notifications_.post(platform::screenParametersChanged);
}

void Displays::refresh() const {
    // The root window's size in the setup data goes stale when RandR resizes it.
    xcb_connection_t* c = connection_.get();
    Reply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c, xcb_get_geometry(c, connection_.root()), nullptr));
    const Size rootSize{root ? double(root->width) : double(connection_.rootWidth()),
                        root ? double(root->height) : double(connection_.rootHeight())};
    screens_ =
        layoutScreens(readMonitors(rootSize), readStruts(rootSize), rootSize.width, rootSize.height, readWorkArea());
    dirty_ = false;
}

std::vector<Monitor> Displays::readMonitors(const Size& rootSize) const {
    xcb_connection_t* c = connection_.get();
    // Without RandR monitors the whole root window is the one display.
    const std::vector<Monitor> wholeRoot{
        Monitor{"screen", Rect{0, 0, rootSize.width, rootSize.height}, true, std::nullopt, {}, std::nullopt}};
    if (!hasMonitors_) return wholeRoot;

    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection_.root(), 1), nullptr));
    if (!reply) return wholeRoot;
    std::vector<Monitor> monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* info = it.data;
        if (info->width == 0 || info->height == 0) continue;
        Monitor m;
        m.name = textFromBytes(connection_.atomName(info->name));
        m.nameAtom = info->name;
        m.frame = Rect{double(info->x), double(info->y), double(info->width), double(info->height)};
        m.primary = info->primary != 0;
        if (xcb_randr_monitor_info_outputs_length(info) > 0) {
            const xcb_randr_output_t output = xcb_randr_monitor_info_outputs(info)[0];
            m.output = output;
            Reply<xcb_randr_get_output_info_reply_t> outputInfo(
                xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, output, XCB_CURRENT_TIME), nullptr));
            if (outputInfo) {
                const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(outputInfo.get()));
                m.connector = textFromBytes(std::string_view(
                    name, static_cast<std::size_t>(xcb_randr_get_output_info_name_length(outputInfo.get()))));
            }
            // The base block is all that identifies the monitor; 128 bytes are 32 longs.
            Reply<xcb_randr_get_output_property_reply_t> edid(xcb_randr_get_output_property_reply(
                c, xcb_randr_get_output_property(c, output, connection_.atom("EDID"), XCB_ATOM_INTEGER, 0, 32, 0, 0),
                nullptr));
            if (edid && edid->format == 8 && edid->type == XCB_ATOM_INTEGER) {
                const auto* data = xcb_randr_get_output_property_data(edid.get());
                const auto length = static_cast<std::size_t>(xcb_randr_get_output_property_data_length(edid.get()));
                m.edid = parseEdid(std::span<const std::uint8_t>(data, length));
            }
        }
        if (m.name.empty()) m.name = m.connector.empty() ? "monitor" : m.connector;
        monitors.push_back(std::move(m));
    }
    if (monitors.empty()) return wholeRoot;
    return monitors;
}

std::vector<Strut> Displays::readStruts(const Size& rootSize) const {
    // Every top-level window may reserve space: the clients of any type, and the
    // children of the root, where a window manager's own panels and unmanaged
    // windows live.
    std::vector<xcb_window_t> windows;
    for (const Client& client : clients_.clients()) windows.push_back(client.window);
    xcb_connection_t* c = connection_.get();
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, connection_.root()), nullptr));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            if (std::find(windows.begin(), windows.end(), children[i]) == windows.end()) windows.push_back(children[i]);
    }
    std::vector<Properties::Request> requests;
    for (const xcb_window_t window : windows) {
        requests.push_back({window, connection_.atom("_NET_WM_STRUT_PARTIAL"), 12 * 4});
        requests.push_back({window, connection_.atom("_NET_WM_STRUT"), 4 * 4});
    }
    const auto values = properties_.read(requests);
    std::vector<Strut> struts;
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        auto items = values[i] ? asCardinals(*values[i], XCB_ATOM_CARDINAL, 12, 12) : std::nullopt;
        if (!items && values[i + 1]) items = asCardinals(*values[i + 1], XCB_ATOM_CARDINAL, 4, 4);
        if (!items) continue;
        if (auto strut = strutFrom(*items, rootSize.width, rootSize.height)) struts.push_back(*strut);
    }
    return struts;
}

std::optional<Rect> Displays::readWorkArea() const {
    // One rectangle per desktop; the current desktop's, else the first.
    const auto areas =
        properties_.cardinals(connection_.root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL, 4, Properties::maxListItems);
    if (!areas) return std::nullopt;
    const auto desktop = properties_.cardinal(connection_.root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL);
    const std::size_t first = desktop && *desktop < areas->size() / 4 ? std::size_t(*desktop) * 4 : 0;
    const auto& a = *areas;
    // Coordinates are signed on the wire; an area of no size is no area.
    const auto x = static_cast<std::int32_t>(a[first]), y = static_cast<std::int32_t>(a[first + 1]);
    if (a[first + 2] == 0 || a[first + 3] == 0 || a[first + 2] > 0x7FFF || a[first + 3] > 0x7FFF) return std::nullopt;
    return Rect{double(x), double(y), double(a[first + 2]), double(a[first + 3])};
}

} // namespace tessadex::x11
