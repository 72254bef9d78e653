#pragma once
// Other applications' windows through EWMH and ICCCM: a model of the managed clients
// kept current from X events, so a question about a window asks the server nothing.
// The client list (its processes, types, desktops, the stacking order, the active
// window) is the ClientList's; each application client's geometry is read here when
// it appears and again when its configuration, its frame window's, or a property that
// shapes its frame changes.
//
// A window's frame is its outer frame: the window manager's decorations and the X
// border included, the invisible shadow of a client-side decorated window left out,
// relative to the primary display's top left. A frame is set whole, in one request to
// the window manager. This program's own windows are never told of. Trust means that
// an EWMH window manager runs: without one nothing moves windows on request.

#include "platform/main_queue.h"
#include "platform/windows.h"
#include "platform/x11/client_list.h"
#include "platform/x11/connection.h"

#include <chrono>
#include <initializer_list>
#include <map>
#include <vector>

namespace tessadex::x11 {

// Widths along a window's four edges.
struct FrameExtents {
    double left = 0, right = 0, top = 0, bottom = 0;
};

class Windows : public platform::WindowService {
public:
    Windows(Connection& connection, Properties& properties, ClientList& clients, platform::MainQueue& queue);

    bool isProcessTrusted(bool prompt) override;
    std::optional<platform::Window> window(platform::WindowId id) override;
    std::optional<platform::Window> focused() override;
    std::optional<platform::Window> windowAt(Point point) override;
    std::vector<platform::Window> windows(platform::Pid pid) override;
    // One _NET_MOVERESIZE_WINDOW each, with position and size, from what the model
    // knows of the window; a maximised or full-screen window is released first. Then
    // waits, within a deadline for each, until each window is there: the window manager
    // may refuse (i3 keeps tiled windows where they are). A window kept exactly where
    // it was is maximised, released and asked once more, which frees it from a tiling
    // of the window manager's own (KWin's). Answers before it returns.
    void setFrames(std::vector<platform::FrameRequest> requests, std::function<void(std::vector<bool>)> done) override;
    platform::Subscription observeWindowCreated(std::function<void(const platform::Window&)> handler) override;
    // A client that leaves the window manager's list has closed.
    platform::Subscription observeWindowClosed(std::function<void(platform::WindowId)> handler) override;

private:
    // A client's X window and what lies around and within it, read together.
    struct Geometry {
        Rect client;                    // without its border, root coordinates
        std::vector<xcb_atom_t> states; // _NET_WM_STATE
        bool maximized = false;         // in either direction
        bool fullScreen = false;
        bool minimized = false;
        double border = 0;
        // The window manager's frame window with its X border, root coordinates; none
        // for a client that is not reparented.
        std::optional<Rect> frameBox;
        // The window manager's frame (_NET_FRAME_EXTENTS), or where it publishes none,
        // what its frame window adds around the client.
        FrameExtents decorations;
        // Such a window manager (i3) places the client, not its frame, at a requested position.
        bool placesClient = false;
        // The invisible shadow a client-side decorated window draws inside its own
        // window (_GTK_FRAME_EXTENTS): no part of the frame a user sees.
        FrameExtents shadow;
        // What the outer frame adds to each edge of the client, which is negative where
        // the shadow is wider than decorations and border.
        FrameExtents outset() const;
        // The outer frame in root coordinates.
        Rect outer() const;
        // What _NET_MOVERESIZE_WINDOW asks for to give the window an outer frame in root
        // coordinates: the position with north-west gravity and the client's size.
        Rect request(const Rect& rootFrame) const;
    };
    // What the model holds of an application client.
    struct Tracked {
        // The window manager's frame window: the client's ancestor right below the
        // root; none when the client is not reparented.
        std::optional<xcb_window_t> frame;
        std::optional<Geometry> geometry; // none once the window has vanished
        // Resized since the last read: its shadow and decorations are read again when
        // it is next asked about, once however many steps the resize took.
        bool stale = false;
    };
    // The client's geometry, read again first if it is stale; none for a window not
    // modelled or vanished.
    const Geometry* known(xcb_window_t window);

    // The client's window as the facade shows it; none for a window not modelled,
    // vanished, or this program's own.
    std::optional<platform::Window> snapshot(xcb_window_t window);
    // An application window of another process than this one.
    bool isOthers(const Client& client) const;
    const Client* othersClient(xcb_window_t window) const;
    void clientsChanged(const std::vector<Client>& added, const std::vector<Client>& removed);
    // Finds the client's frame window (and watches it), then reads its geometry.
    void track(xcb_window_t window);
    std::optional<xcb_window_t> findFrame(xcb_window_t window);
    // Reads the client's geometry into the model; answers what was read.
    std::optional<Geometry> refresh(xcb_window_t window);
    std::optional<Geometry> readGeometry(xcb_window_t window, std::optional<xcb_window_t> frame);
    // The client whose window or frame window an event is about.
    std::optional<xcb_window_t> clientOf(xcb_window_t window) const;
    // Follows a configuration of a client or its frame window: a move is taken from
    // the event itself, anything else read again.
    void configured(const xcb_configure_notify_event_t& event);
    // Asks the server whether a window manager's check window names itself.
    bool windowManagerRuns();
    // The walk down the window tree at a point, for a window manager that keeps no
    // stacking list: the server names the topmost mapped child on each level.
    std::optional<xcb_window_t> clientAtByTree(Point rootPoint);
    // The application client somewhere inside a top-level window: the client a window
    // manager's frame holds.
    std::optional<xcb_window_t> clientInside(xcb_window_t topLevel);
    bool hasAnyState(const std::vector<xcb_atom_t>& states, std::initializer_list<const char*> wanted);
    void handle(const xcb_generic_event_t& event);
    // Asks the window manager to release a maximised or full-screen window and waits
    // until it has, or the deadline passes.
    void release(xcb_window_t window, std::chrono::steady_clock::time_point deadline);
    // Releases a maximised or full-screen window and asks for the frame; answers the
    // request sent, none when the window has gone.
    // What setFrames does, answered as its result.
    std::vector<bool> place(const std::vector<platform::FrameRequest>& requests);
    std::optional<Rect> requestFrame(xcb_window_t window, const Rect& frame);
    // Asks the window manager to maximise a window horizontally and waits until it is
    // maximised; false for a window maximised or full screen already, or not
    // maximised by the deadline.
    bool maximize(xcb_window_t window, std::chrono::steady_clock::time_point deadline);
    // Asks the window manager to give a window an outer frame, its geometry known;
    // answers the request sent.
    Rect moveResize(xcb_window_t window, const Geometry& geometry, const Rect& frame);
    // Waits until the window's outer frame is at the frame's position and the window
    // neither maximised nor full screen; asks again when its frame extents change
    // meanwhile (decorations and shadow come back after a release).
    bool awaitFrame(xcb_window_t window, const Rect& frame, Rect sent, std::chrono::steady_clock::time_point deadline);
    // Waits until the window's frame has not changed for a moment (no configuration,
    // no change of its extents or state); false when the deadline comes first.
    bool settled(const std::vector<xcb_window_t>& windows, std::chrono::steady_clock::time_point deadline);

    Connection& connection_;
    Properties& properties_;
    ClientList& clients_;
    platform::MainQueue& queue_;
    std::map<xcb_window_t, Tracked> model_;
    platform::Subscribers<const platform::Window&> createdObservers_;
    platform::Subscribers<platform::WindowId> closedObservers_;
    // Windows just released from maximised or full screen, whose new frame extents may
    // still show (the window manager's decorations, a client-side decorated window's
    // shadow, each in its own time), with the frame last written to them meanwhile
    // and the request that asked for it.
    struct Released {
        std::chrono::steady_clock::time_point until;
        std::optional<Rect> frame;
        std::optional<Rect> sent;
    };
    std::map<xcb_window_t, Released> released_;
    std::optional<bool> trusted_; // none: to be asked
    std::optional<xcb_window_t> checkWindow_;
};

} // namespace tessadex::x11
