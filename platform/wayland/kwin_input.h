#pragma once
// The pointer on KWin, as far as Tessadex can follow it: a client on Wayland sees no
// input going to other applications, so the agent reports the window moves the user
// makes with the pointer (KWin's interactive moves: a title bar dragged, or
// Alt-dragged) with the pointer's position as the move starts, at each step and as
// it ends. They become the left button going down with a first motion, the
// pointer's motion and the button going up.
//
// Neither KWin's scripts nor any other interface of KWin 5.27 open to a client tell
// which modifier keys are held. A move is therefore reported with every modifier
// held, so it counts as made with the drag key, whichever key is chosen: on KWin,
// every window move snaps while drag snapping is on.

#include "platform/input.h"
#include "platform/wayland/agent_messages.h"

namespace tessadex::wayland {

class KWinInput : public platform::InputService {
public:
    // The agent's reports of moves, each handled on the main queue; others are ignored.
    void handle(const AgentMessage& message);

    platform::Subscription watch(std::function<void(const platform::PointerEvent&)> handler) override;
    // Where the pointer was last seen: exact during a move, where the last one ended after it.
    Point mouseLocation() const override { return last_; }
    bool seesModifiers() const override { return false; }

private:
    platform::Subscribers<platform::PointerEvent> handlers_;
    Point last_;
    bool moving_ = false;
};

} // namespace tessadex::wayland
