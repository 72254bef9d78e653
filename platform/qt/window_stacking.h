#pragma once
// Where this program's own windows go among the others on an X11 desktop: the
// panels just above the windows the window manager manages, and the frame the
// window manager will put around a window before it is first shown.

#include "platform/x11/connection.h"

#include <QMargins>

#include <optional>
#include <vector>

namespace tessadex::qt {

// Stacks the panels, in order, directly above the topmost mapped window that is not
// override-redirect (the frame of a managed window). Ordinary windows stay below
// them; menus, tooltips and notifications, which are override-redirect popups, stay
// above. Without any managed window they go to the bottom. Sends nothing when they
// are already there. The panels must be mapped children of the root.
void stackAboveManagedWindows(xcb_connection_t* connection, xcb_window_t root, const std::vector<xcb_window_t>& panels);

// The title bar and borders the window manager will add to a window that is not
// shown yet, asked for with _NET_REQUEST_FRAME_EXTENTS on `connection` and waited
// for briefly. None when no window manager offers that or it does not answer. The
// window must already exist on the server.
std::optional<QMargins> requestFrameExtents(x11::Connection& connection, xcb_window_t window);

} // namespace tessadex::qt
