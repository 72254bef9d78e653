#pragma once
// The global pointer watch: it sees the left-button, pointer and modifier events
// that go to other applications, without consuming or changing them. Each event
// carries what was true at it, so a watcher asks nothing back.

#include "platform/keys.h"
#include "platform/subscription.h"
#include "platform/types.h"

#include <functional>

namespace tessadex::platform {

struct PointerEvent {
    enum class Kind {
        buttonDown, // the left button
        buttonUp,
        motion, // only while the left button is held
        modifiersChanged,
    };
    Kind kind = Kind::motion;
    // In the desktop's global space. A modifier change carries the pointer as last seen: exact while the button is
    // held, where it went down (or up) otherwise.
    Point position;
    bool leftButton = false; // held after the event
    Modifiers modifiers;
    bool operator==(const PointerEvent&) const = default;
};

class InputService {
public:
    virtual ~InputService() = default;
    // The handler runs on the main queue for every event until the subscription ends.
    virtual Subscription watch(std::function<void(const PointerEvent&)> handler) = 0;
    // The pointer now, for whoever has no event at hand.
    virtual Point mouseLocation() const = 0;
    // Whether the events tell the modifier keys held. Where they cannot (KWin tells no
    // program), every drag's events carry every modifier, so any drag key counts as held.
    virtual bool seesModifiers() const = 0;
};

} // namespace tessadex::platform
