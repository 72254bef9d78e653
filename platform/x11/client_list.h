#pragma once
// The windows the window manager manages (_NET_CLIENT_LIST), with what identifies
// each: its process, its WM_CLASS, its window type and its desktop; and what the
// window manager says of them all: their stacking order, the active one, the desktop
// shown. Kept current from events (the root's properties, each client's own), so
// asking asks the server nothing. Listeners hear which clients appeared and which
// went each time the list changes.

#include "platform/windows.h"
#include "platform/x11/properties.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::x11 {

enum class WindowType { normal, dialog, utility, dock, desktop, other };

struct Client {
    xcb_window_t window = XCB_WINDOW_NONE;
    std::optional<platform::Pid> pid;
    std::string instance;  // WM_CLASS instance
    std::string className; // WM_CLASS class: the application identifier
    WindowType type = WindowType::normal;
    bool transient = false;
    std::optional<std::uint32_t> desktop; // _NET_WM_DESKTOP; none when it does not say
    // Docks and the desktop are part of the desktop itself, not application windows.
    bool isApplicationWindow() const { return type != WindowType::dock && type != WindowType::desktop; }
};

// _NET_WM_DESKTOP of a window shown on every desktop.
inline constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

class ClientList {
public:
    ClientList(Connection& connection, Properties& properties);

    // In the window manager's order (oldest first).
    const std::vector<Client>& clients() const { return clients_; }
    const Client* find(xcb_window_t window) const;
    // _NET_ACTIVE_WINDOW as of the events handled so far.
    std::optional<xcb_window_t> activeWindow() const { return active_; }
    // _NET_CLIENT_LIST_STACKING, bottom to top; none when the window manager keeps none.
    const std::optional<std::vector<xcb_window_t>>& stacking() const { return stacking_; }
    // Whether the client is shown on the desktop shown: without desktops, or on a
    // window manager that does not say, every client is.
    bool onCurrentDesktop(const Client& client) const;
    // The process owning a window: _NET_WM_PID, else the X-Resource extension's answer
    // for the client that created it.
    std::optional<platform::Pid> pidOf(xcb_window_t window);

    using Listener = std::function<void(const std::vector<Client>& added, const std::vector<Client>& removed)>;
    void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }

private:
    void handle(const xcb_generic_event_t& event);
    void refresh();
    std::vector<xcb_window_t> listedWindows();
    // The root's properties other than the list, read when they change.
    void readActive();
    void readStacking();
    void readCurrentDesktop();
    Client describe(xcb_window_t window);
    // What a client may change about itself while it is managed.
    void readTypeAndDesktop(Client& client);
    std::optional<platform::Pid> pidFromResources(xcb_window_t window);

    Connection& connection_;
    Properties& properties_;
    std::vector<Client> clients_;
    std::vector<Listener> listeners_;
    std::optional<xcb_window_t> active_;
    std::optional<std::vector<xcb_window_t>> stacking_;
    std::optional<std::uint32_t> currentDesktop_;
    bool hasResourceExtension_ = false;
};

} // namespace tessadex::x11
