#pragma once
// The global pointer watch from XInput2 raw events on the root window: they reach us
// whatever window has the pointer or another client's grab, and nothing is taken
// from the other clients. Raw events carry neither a position nor modifiers: the
// modifiers follow the key events, and the pointer is queried at the press and the
// release of the button, the edges of a drag. While the button is held the pointer is
// sampled on a timer: absolute XTest moves (and some drivers) produce no raw motion
// at all. The samples are asked on a connection of their own that the main loop does
// not watch, so a reply arriving wakes nobody and nothing waits for one: each tick
// takes the answer to the previous one. A modifier change carries the pointer as last
// seen.

#include "platform/input.h"
#include "platform/main_queue.h"
#include "platform/x11/connection.h"
#include "platform/x11/keyboard_mapping_watch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tessadex::x11 {

class Input : public platform::InputService {
public:
    // The drag is sampled at most this often: a display's refresh, so the overlay can
    // show every position a screen would, at half the wake-ups of a faster rate.
    static constexpr double samplingInterval = 1.0 / 60;

    Input(Connection& connection, platform::MainQueue& queue);
    ~Input() override;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    platform::Subscription watch(std::function<void(const platform::PointerEvent&)> handler) override;
    Point mouseLocation() const override;
    bool seesModifiers() const override { return true; }

    // During a drag, reports where the pointer is now, asked and waited for, so a
    // caller that syncs with the program knows the drag has seen the latest move.
    void catchUp();

    // Whether the drag is being sampled: the left button is held.
    bool sampling() const { return sampling_ != nullptr; }
    // Runs at each tick of the sampling before the pointer is asked. The X events can
    // be read there rather than as they arrive: each step of a dragged window moves
    // its frame, and waking for each step would cost more than the drag itself.
    void onTick(std::function<void()> tick) { tick_ = std::move(tick); }

private:
    struct Pointer {
        Point root;
        std::uint16_t mask = 0;
    };
    std::optional<Pointer> queryPointer() const;
    static std::optional<Pointer> pointerOf(const Reply<xcb_query_pointer_reply_t>& reply);
    // Sends a pointer query on the sampling connection, answered by the next tick.
    void askPointer();
    // Which keys are modifiers, read again when the mapping changes.
    void mappingChanged();
    void readModifierMapping();
    void handle(const xcb_generic_event_t& event);
    void leftButtonPressed();
    void leftButtonReleased();
    void keyChanged(std::uint32_t keycode, bool down);
    // The modifiers held now: as the server last reported them, followed since by
    // the key events.
    std::uint16_t heldModifiers() const;
    // Takes the modifier state the server reports as the truth from now on.
    void takeServerModifiers(std::uint16_t mask);
    // One tick of the drag's sampling.
    void sample();
    // Reports a drag when the pointer has moved since it was last seen.
    void dragTo(const std::optional<Pointer>& pointer);
    // Hands the event to the watchers, with the pointer as last seen.
    void deliver(platform::PointerEvent::Kind kind);

    Connection& connection_;
    // Pointer queries of the sampling only; none when it could not be opened, and the
    // samples are then asked on the main connection, waiting for each answer.
    std::unique_ptr<Connection> sampler_;
    std::optional<xcb_query_pointer_cookie_t> asked_; // the sampler's query not answered yet
    platform::MainQueue& queue_;
    std::uint8_t inputOpcode_ = 0; // 0 without XInput 2.2: the watch never fires
    platform::Subscribers<platform::PointerEvent> watchers_;
    bool leftDown_ = false;
    Point lastRoot_;
    platform::Modifiers modifiers_; // as last reported
    // Modifier state follows the key events in their order, so a drop handled late
    // still sees the keys as they were when the button came up. The events alone
    // may miss releases: while one of our own key grabs is active (a shortcut held),
    // its keys' raw events go to the grab only. So each press of the button starts
    // again from the state the server reports, which no grab changes.
    std::uint16_t serverModifiers_ = 0;                    // as last reported, less the modifiers released since
    std::map<std::uint32_t, std::uint16_t> modifierOfKey_; // keycode → its modifier bit
    std::set<std::uint32_t> heldKeys_;                     // pressed since the server's report
    platform::TaskHandle sampling_;
    std::function<void()> tick_;
    KeyboardMappingWatch mappingWatch_{connection_, queue_, [this] { mappingChanged(); }};
    // The raw events are handled as tasks of their own, whether anyone listens or not
    // (the button and modifier state must stay true): they must not reach an Input
    // that is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tessadex::x11
