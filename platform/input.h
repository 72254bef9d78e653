#pragma once
// Global mouse monitors: they see the left-button and modifier events that go to
// other applications, without consuming or changing them. The current modifier
// keys come as modifier-flag bits (the key table, platform/keys.h); the pointer is
// in screen space (origin bottom left of the primary display, y up).

#include "platform/subscription.h"
#include "platform/types.h"

#include <cstdint>
#include <functional>

namespace tessadex::platform {

// Which events a monitor receives; the values are bits of an event mask.
enum class MouseEvent : std::uint64_t {
    leftMouseDown = 2,
    leftMouseUp = 4,
    leftMouseDragged = 64,
    flagsChanged = 4096,
};

class InputService {
public:
    virtual ~InputService() = default;
    // The handler runs on the main queue for every such event until the subscription
    // ends. It learns nothing about the event: what it needs it asks for below.
    virtual Subscription addGlobalMonitor(MouseEvent event, std::function<void()> handler) = 0;
    // The modifier keys held now.
    virtual std::uint64_t modifierFlags() const = 0;
    // The pointer now, screen space.
    virtual Point mouseLocation() const = 0;
};

} // namespace tessadex::platform
