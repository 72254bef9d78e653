#pragma once
// The windows the window manager manages (_NET_CLIENT_LIST), with what identifies
// each: its process, its WM_CLASS and its window type. Listeners hear which clients
// appeared and which went each time the list changes.

#include "platform/accessibility.h"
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
    // Docks and the desktop are part of the desktop itself, not application windows.
    bool isApplicationWindow() const { return type != WindowType::dock && type != WindowType::desktop; }
};

// A client window as an accessibility element: its X window id.
inline platform::Element windowElement(xcb_window_t window) {
    return platform::Element{platform::Element::Kind::node, static_cast<std::int64_t>(window)};
}

class ClientList {
public:
    ClientList(Connection& connection, Properties& properties);

    // In the window manager's order (oldest first).
    const std::vector<Client>& clients() const { return clients_; }
    const Client* find(xcb_window_t window) const;
    // _NET_ACTIVE_WINDOW as of the events handled so far: read once, and again after
    // the window manager changes it.
    std::optional<xcb_window_t> activeWindow();
    // The process owning a window: _NET_WM_PID, else the X-Resource extension's answer
    // for the client that created it.
    std::optional<platform::Pid> pidOf(xcb_window_t window);

    using Listener = std::function<void(const std::vector<Client>& added, const std::vector<Client>& removed)>;
    void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }

private:
    void handle(const xcb_generic_event_t& event);
    void refresh();
    std::vector<xcb_window_t> listedWindows();
    Client describe(xcb_window_t window);
    std::optional<platform::Pid> pidFromResources(xcb_window_t window);

    Connection& connection_;
    Properties& properties_;
    std::vector<Client> clients_;
    std::vector<Listener> listeners_;
    std::optional<std::optional<xcb_window_t>> active_; // none: not read since it changed
    bool hasResourceExtension_ = false;
};

} // namespace tessadex::x11
