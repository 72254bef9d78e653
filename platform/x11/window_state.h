#pragma once
// Requests to the window manager about a client's _NET_WM_STATE (EWMH), sent as a
// tool would, and the wait for the state that follows.

#include "platform/x11/connection.h"

#include <chrono>

namespace tessadex::x11 {

enum class StateChange : std::uint32_t { remove = 0, add = 1 };

// Asks to add or remove one or two states (second may be null) of the window.
void requestState(Connection& connection, xcb_window_t window, StateChange change, const char* first,
                  const char* second);

// Waits until the window's _NET_WM_STATE changes, or the deadline passes. The window's
// property changes reach this connection only while they are watched.
bool awaitStateChange(Connection& connection, xcb_window_t window, std::chrono::steady_clock::time_point deadline);

} // namespace tessadex::x11
