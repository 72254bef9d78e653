#pragma once
// Other applications' windows through EWMH and ICCCM, in the attribute vocabulary
// the system speaks. An application element is a process id; a window element is an
// X window id (a managed client, or any window met on the way up the tree).
//
//   "AXRole"           "AXWindow" for clients of _NET_CLIENT_LIST (docks and the desktop excluded)
//   "AXSubrole"        "AXStandardWindow" for a normal, non-transient client, "AXDialog", "AXFloatingWindow"
//   "AXMinimized"      _NET_WM_STATE_HIDDEN;  "AXFullScreen"  _NET_WM_STATE_FULLSCREEN
//   "AXPosition"       top left of the outer frame (decorations and X border included, the
//                      invisible shadow of a client-side decorated window left out), accessibility space
//   "AXSize"           size of the outer frame
//   "AXParent"         the X parent;  "AXWindow"  the client a window lies in
//   "AXWindows"        an application's clients on the current desktop (or on all of them), as a
//                      desktop shows only its own;  "AXFocusedWindow"  its client that is active
//
// Nothing is set by name: a window's frame is set whole, in one request to the window
// manager. A window that has vanished answers nothing. Trust means that an EWMH window
// manager runs: without one nothing moves windows on request.
//
// Fewer questions to the server: trust is asked once and again only after the window
// manager's check window or its property changes; what is read of a window stays
// known for the rest of the current task (until the next X event, or until the window
// is moved from here), so a frame read and the move that follows ask only once.

#include "platform/accessibility.h"
#include "platform/main_queue.h"
#include "platform/x11/client_list.h"
#include "platform/x11/displays.h"

#include <chrono>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

namespace tessadex::x11 {

// Widths along a window's four edges.
struct FrameExtents {
    double left = 0, right = 0, top = 0, bottom = 0;
};

class Accessibility : public platform::AccessibilityService {
public:
    Accessibility(Connection& connection, Properties& properties, ClientList& clients, const Displays& displays,
                  platform::MainQueue& queue);

    bool isProcessTrusted(bool prompt) override;
    platform::Element applicationElement(platform::Pid pid) override;
    platform::Element systemWideElement() override;
    std::optional<platform::AttributeValue> copyAttribute(const platform::Element& element,
                                                          const std::string& name) override;
    // One _NET_MOVERESIZE_WINDOW with position and size, after what it needs to know
    // of the window is asked in one round trip; a maximised or full-screen window is
    // released first. Waits, within a deadline, until the window is there: the
    // window manager may refuse (i3 keeps tiled windows where they are). A window
    // kept where it is is maximised, released and asked once more, which frees it
    // from a tiling of the window manager's own (KWin's).
    bool setFrame(const platform::Element& window, const Rect& frame) override;
    std::optional<platform::Element> elementAtPosition(const platform::Element& systemWide, float x, float y) override;
    std::optional<platform::Pid> pid(const platform::Element& element) override;
    std::uint64_t hash(const platform::Element& element) override;
    platform::ObserverResult createObserver(platform::Pid pid,
                                            std::function<void(const platform::Element&)> callback) override;

private:
    struct ObserverState;
    class Observer;

    std::optional<platform::AttributeValue> applicationAttribute(platform::Pid pid, const std::string& name);
    std::optional<platform::AttributeValue> windowAttribute(xcb_window_t window, const std::string& name);
    // The windows whose _NET_WM_DESKTOP is the current desktop or all desktops, in order.
    std::vector<xcb_window_t> onCurrentDesktop(const std::vector<xcb_window_t>& windows);
    // A client's X window and what lies around and within it, asked of the server together.
    struct Geometry {
        Rect client;                    // without its border, root coordinates
        std::vector<xcb_atom_t> states; // _NET_WM_STATE
        bool maximized = false;         // in either direction
        bool fullScreen = false;
        double border = 0;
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
    // From this task's snapshot, or read (and kept there).
    std::optional<Geometry> geometry(xcb_window_t window);
    std::optional<Geometry> readGeometry(xcb_window_t window);
    // What the window manager's frame window (the client's ancestor right below the
    // root) adds around the client and its X border; none when the client is not
    // reparented or the frame is junk.
    std::optional<FrameExtents> frameAround(xcb_window_t window, const Geometry& g);
    // Asks the server whether a window manager's check window names itself.
    bool windowManagerRuns();
    // The outer frame in root coordinates.
    std::optional<Rect> outerFrame(xcb_window_t window);
    // Whether _NET_WM_STATE lists the state (a window without the property has none);
    // none when the window is gone. Read with the rest of the window's geometry.
    std::optional<bool> hasState(xcb_window_t window, const char* state);
    std::optional<xcb_window_t> parentOf(xcb_window_t window);
    // The application client somewhere inside a top-level window: the client a window
    // manager's frame holds.
    std::optional<xcb_window_t> clientInside(xcb_window_t topLevel);
    bool hasAnyState(const std::vector<xcb_atom_t>& states, std::initializer_list<const char*> wanted);
    void handle(const xcb_generic_event_t& event);
    // Asks the window manager to release a maximised or full-screen window and waits
    // until it has, or the deadline passes.
    void release(xcb_window_t window, std::chrono::steady_clock::time_point deadline);
    // Releases a maximised or full-screen window, asks for the frame and waits until
    // the window is there; false when it is not by the deadline.
    bool place(xcb_window_t window, const Rect& frame);
    // Asks the window manager to maximise a window horizontally and waits until it is
    // maximised; false for a window maximised or full screen already, or not
    // maximised by the deadline.
    bool maximize(xcb_window_t window, std::chrono::steady_clock::time_point deadline);
    // Asks the window manager to give a window an outer frame in accessibility space,
    // its geometry known; answers the request sent.
    Rect moveResize(xcb_window_t window, const Geometry& geometry, const Rect& frame);
    // A frame in accessibility space in root coordinates.
    Rect toRoot(const Rect& frame) const;
    // Waits until the window's outer frame is at the frame's position and the window
    // neither maximised nor full screen; asks again when its frame extents change
    // meanwhile (decorations and shadow come back after a release).
    bool awaitFrame(xcb_window_t window, const Rect& frame, Rect sent, std::chrono::steady_clock::time_point deadline);
    // Events about the window itself (its properties, its configuration) reach this
    // connection from now on.
    void watch(xcb_window_t window);
    // Waits until the window's frame has not changed for a moment (no configuration,
    // no change of its extents or state); false when the deadline comes first.
    bool settled(xcb_window_t window, std::chrono::steady_clock::time_point deadline);
    void windowsAppeared(const std::vector<Client>& added);

    Connection& connection_;
    Properties& properties_;
    ClientList& clients_;
    const Displays& displays_;
    platform::MainQueue& queue_;
    std::vector<std::weak_ptr<ObserverState>> observers_;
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
    // Windows read during the current task; emptied when it ends.
    std::shared_ptr<std::map<xcb_window_t, Geometry>> snapshot_ = std::make_shared<std::map<xcb_window_t, Geometry>>();
};

} // namespace tessadex::x11
