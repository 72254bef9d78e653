#include "platform/wayland/kwin_input.h"

namespace tessadex::wayland {

namespace {

using platform::Modifier;
using Kind = platform::PointerEvent::Kind;

// Unknown, so each one: the drag key, whichever it is, counts as held.
constexpr platform::Modifiers unknownModifiers{Modifier::ctrl, Modifier::alt, Modifier::shift, Modifier::super};

} // namespace

platform::Subscription KWinInput::watch(std::function<void(const platform::PointerEvent&)> handler) {
    return handlers_.add(std::move(handler));
}

void KWinInput::handle(const AgentMessage& message) {
    const auto* move = std::get_if<UserMove>(&message);
    if (!move) return;
    last_ = move->pointer;
    platform::PointerEvent event{Kind::motion, move->pointer, true, unknownModifiers};
    switch (move->stage) {
    case UserMove::Stage::started:
        // A move that starts while one is under way (a report lost) ends that one first.
        if (moving_) handlers_.notify(platform::PointerEvent{Kind::buttonUp, move->pointer, false, unknownModifiers});
        moving_ = true;
        // KWin reports a move once the window is on its way, and its steps a few at
        // a time: the press comes with a first motion where the move began, so the
        // window is taken with the frame it had then and the next step finds it moved.
        handlers_.notify(platform::PointerEvent{Kind::buttonDown, move->pointer, true, unknownModifiers});
        break;
    case UserMove::Stage::stepped:
        if (!moving_) return;
        break;
    case UserMove::Stage::finished:
        if (!std::exchange(moving_, false)) return;
        event.kind = Kind::buttonUp;
        event.leftButton = false;
        break;
    }
    // At once, in step with the window reports around it: a watcher that looks the
    // window up finds it where it was at this point of the move.
    handlers_.notify(event);
}

} // namespace tessadex::wayland
