#pragma once
// The start the Wayland test tools share: the connection to the compositor and the
// globals it announces.

#include <wayland-client.h>

#include <cstdio>

// Connects to the compositor and hands each global it announces to `listener` with
// `data`, once they are all told; nullptr, said on stderr under the tool's name,
// without a compositor.
inline wl_display* connectTool(const char* tool, const wl_registry_listener& listener, void* data,
                               wl_registry*& registry) {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: no Wayland display\n", tool);
        return nullptr;
    }
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, data);
    wl_display_roundtrip(display);
    return display;
}
