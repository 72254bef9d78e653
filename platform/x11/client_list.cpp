/*
 * Keeps an in-memory copy of the window manager's client list, with each client's process, class,
 * type and desktop, and of the root properties that describe them together. The constructor
 * interns the atoms, selects root events, registers its handler and then reads the first state.
 * After that, handle() sends each property change to the reader of that property, and refresh()
 * compares the new list with the old one and tells the listeners the difference. Everything rests
 * on the connection's events being dispatched: between dispatches the copy stands still.
 */
#include "platform/x11/client_list.h"

#include <xcb/res.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace tessadex::x11 {

namespace {

// Linux never hands out process ids above 2^22.
constexpr std::uint32_t maxPid = 4194304;

// Zero and values above 4194304 give none, which lets pidOf() move on to its next source; 4194304
// itself passes.
std::optional<platform::Pid> validPid(std::uint32_t value) {
    if (value == 0 || value > maxPid) return std::nullopt;
    return static_cast<platform::Pid>(value);
}

// The first type a window lists that is known here wins.
constexpr std::pair<std::string_view, WindowType> knownTypes[] = {
    {"_NET_WM_WINDOW_TYPE_NORMAL", WindowType::normal},   {"_NET_WM_WINDOW_TYPE_DIALOG", WindowType::dialog},
    {"_NET_WM_WINDOW_TYPE_UTILITY", WindowType::utility}, {"_NET_WM_WINDOW_TYPE_TOOLBAR", WindowType::utility},
    {"_NET_WM_WINDOW_TYPE_DOCK", WindowType::dock},       {"_NET_WM_WINDOW_TYPE_DESKTOP", WindowType::desktop},
    {"_NET_WM_WINDOW_TYPE_SPLASH", WindowType::other},    {"_NET_WM_WINDOW_TYPE_MENU", WindowType::other},
};

} // namespace

ClientList::ClientList(Connection& connection, Properties& properties)
    : connection_(connection), properties_(properties) {
    // The extension and the atoms asked together.
    xcb_prefetch_extension_data(connection_.get(), &xcb_res_id);
    std::vector<std::string_view> names{
        "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW",  "_NET_CURRENT_DESKTOP",
        "_NET_WM_PID",      "WM_TRANSIENT_FOR",          "_NET_WM_WINDOW_TYPE", "_NET_WM_DESKTOP"};
    for (const auto& known : knownTypes) names.push_back(known.first);
    connection_.intern(names);
    // Waits for the prefetched answer if it has not come yet. The reply belongs to xcb and must
    // not be freed.
    const xcb_query_extension_reply_t* resources = xcb_get_extension_data(connection_.get(), &xcb_res_id);
    hasResourceExtension_ = resources && resources->present;
    // Selected before the properties below are read, so a change that lands after a read still
    // brings an event. The other way round, a change between the two would be missed.
    connection_.selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    // The handler holds this object's address and Connection has no call to remove it, so the
    // object must not move and must outlive the last dispatch.
    connection_.addEventHandler([this](const xcb_generic_event_t& event) { handle(event); });
    // Clients present at start are no news: nobody is told about them.
    for (xcb_window_t window : listedWindows()) clients_.push_back(describe(window));
    readActive();
    readStacking();
    readCurrentDesktop();
}

void ClientList::readActive() { active_ = properties_.window(connection_.root(), "_NET_ACTIVE_WINDOW"); }

void ClientList::readStacking() {
    // The read limit is in bytes, four for each 32-bit window id, while asCardinals below counts
    // items.
    const auto value = properties_.read(connection_.root(), connection_.atom("_NET_CLIENT_LIST_STACKING"),
                                        Properties::maxListItems * 4);
    // Without a usable value the earlier order is dropped, not kept as if it still held.
    stacking_ = value ? asCardinals(*value, XCB_ATOM_WINDOW, 0, Properties::maxListItems) : std::nullopt;
}

void ClientList::readCurrentDesktop() {
    currentDesktop_ = properties_.cardinal(connection_.root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL);
}

bool ClientList::onCurrentDesktop(const Client& client) const {
    // With desktop 1 shown, a client on 1 or on 0xFFFFFFFF counts as shown and one on 0 does not.
    return !currentDesktop_ || !client.desktop || *client.desktop == *currentDesktop_ || *client.desktop == allDesktops;
}

std::vector<xcb_window_t> ClientList::listedWindows() {
    // An unreadable list counts as empty, so refresh() then reports every known client as removed.
    return properties_.cardinals(connection_.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 0, Properties::maxListItems)
        .value_or(std::vector<xcb_window_t>{});
}

// The pointer leads into clients_, which refresh() replaces: use it at once and do not keep it
// across event dispatch.
const Client* ClientList::find(xcb_window_t window) const {
    auto it = std::find_if(clients_.begin(), clients_.end(), [window](const Client& c) { return c.window == window; });
    return it == clients_.end() ? nullptr : &*it;
}

// While a new window is being described it has no entry here yet, so the server is asked. A listed
// client without a pid is asked about again on each call; one with a pid is answered from the
// entry.
std::optional<platform::Pid> ClientList::pidOf(xcb_window_t window) {
    if (const Client* client = find(window); client && client->pid) return client->pid;
    if (auto value = properties_.cardinal(window, "_NET_WM_PID", XCB_ATOM_CARDINAL))
        if (auto pid = validPid(*value)) return pid;
    return pidFromResources(window);
}

std::optional<platform::Pid> ClientList::pidFromResources(xcb_window_t window) {
    if (!hasResourceExtension_) return std::nullopt;
    xcb_connection_t* c = connection_.get();
    // Any window id names the client that created it, so one spec is enough.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
    if (!reply) return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0; xcb_res_client_id_value_next(&it)) {
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
        // The length counts 32-bit words; an entry with none has no pid to read.
        if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
        // The first entry that carries a value decides, even when validPid() turns it down.
        return validPid(*xcb_res_client_id_value_value(it.data));
    }
    return std::nullopt;
}

Client ClientList::describe(xcb_window_t window) {
    // Watched before it is read: a change after the read is told. Its configuration
    // is for the window model, which follows the same events.
    const std::uint32_t changes = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Setting the mask replaces what this connection had selected on the window. One of its own
    // windows would lose the events chosen for it, so those are left alone.
    if (!connection_.created(window))
        xcb_change_window_attributes(connection_.get(), window, XCB_CW_EVENT_MASK, &changes);
    Client client;
    client.window = window;
    client.pid = pidOf(window);
    if (auto names = properties_.wmClass(window)) {
        client.instance = names->first;
        client.className = names->second;
    }
    readTypeAndDesktop(client);
    return client;
}

// Assigns all three fields afresh, so a property that was deleted falls back to its default
// instead of leaving the old value.
void ClientList::readTypeAndDesktop(Client& client) {
    const xcb_window_t window = client.window;
    client.transient = properties_.window(window, "WM_TRANSIENT_FOR").has_value();
    client.desktop = properties_.cardinal(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
    // Without a known type a window is normal, or a dialog when it is transient for another.
    client.type = client.transient ? WindowType::dialog : WindowType::normal;
    // A window that lists an unknown type and then _NET_WM_WINDOW_TYPE_DOCK becomes a dock; the
    // unknown entry is passed over.
    for (xcb_atom_t type : properties_.atoms(window, "_NET_WM_WINDOW_TYPE").value_or(std::vector<xcb_atom_t>{})) {
        auto it = std::find_if(std::begin(knownTypes), std::end(knownTypes),
                               [&](const auto& entry) { return connection_.atom(entry.first) == type; });
        if (it != std::end(knownTypes)) {
            client.type = it->second;
            break;
        }
    }
}

void ClientList::handle(const xcb_generic_event_t& event) {
    // The top bit marks events sent by another client with SendEvent; masking it treats them like
    // the server's own.
    if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return;
    const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    // A client's own change updates its entry in place and calls no listener. Its pid and class
    // stay as describe() found them.
    if (notify.window != connection_.root()) {
        const auto client =
            std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.window == notify.window; });
        if (client != clients_.end() && (notify.atom == connection_.atom("_NET_WM_DESKTOP") ||
                                         notify.atom == connection_.atom("WM_TRANSIENT_FOR") ||
                                         notify.atom == connection_.atom("_NET_WM_WINDOW_TYPE")))
            readTypeAndDesktop(*client);
        return;
    }
    if (notify.atom == connection_.atom("_NET_CLIENT_LIST")) refresh();
    if (notify.atom == connection_.atom("_NET_CLIENT_LIST_STACKING")) readStacking();
    if (notify.atom == connection_.atom("_NET_ACTIVE_WINDOW")) readActive();
    if (notify.atom == connection_.atom("_NET_CURRENT_DESKTOP")) readCurrentDesktop();
}

void ClientList::refresh() {
    std::vector<Client> next;
    std::vector<Client> added;
    for (xcb_window_t window : listedWindows()) {
        // Known clients are copied with their current state, which saves the requests describe()
        // would make. find() still searches the old list here, so clients_ must not be replaced
        // before this loop ends.
        if (const Client* known = find(window)) {
            next.push_back(*known);
        } else {
            next.push_back(describe(window));
            added.push_back(next.back());
        }
    }
    std::vector<Client> removed;
    for (const Client& client : clients_)
        if (std::none_of(next.begin(), next.end(), [&](const Client& c) { return c.window == client.window; }))
            removed.push_back(client);
    // Replaced before the listeners run, so that one calling clients() or find() sees the new
    // list. The removed clients are copies and survive this.
    clients_ = std::move(next);
    // A mere change of order is stored above but announced to nobody.
    if (added.empty() && removed.empty()) return;
    // Going from windows 1, 2 to 2, 3 passes 3 as added and 1 as removed. A listener must not add
    // another one from inside this loop, as the vector could reallocate.
    for (const auto& listener : listeners_) listener(added, removed);
}

} // namespace tessadex::x11
