#include "platform/x11/input.h"

#include "diagnostics/debug.h"
#include "platform/x11/modifiers.h"

#include <xcb/xcbext.h> // xcb_poll_for_reply
#include <xcb/xinput.h>

namespace tessadex::x11 {

namespace {

constexpr std::uint32_t leftButton = 1;

// The raw events wanted, for the master devices only: each event once.
struct RawEventMask {
    xcb_input_event_mask_t head{XCB_INPUT_DEVICE_ALL_MASTER, 1};
    std::uint32_t bits = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                         XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
};

} // namespace

Input::Input(Connection& connection, platform::MainQueue& queue) : connection_(connection), queue_(queue) {
    xcb_connection_t* c = connection_.get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    Reply<xcb_input_xi_query_version_reply_t> version;
    if (extension && extension->present)
        version.reset(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    // Raw events reach the root regardless of other clients' grabs from 2.1 on.
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1)) {
        Debug::log([] { return std::string("XInput 2.1 is missing: the pointer watch stays silent"); });
        return;
    }
    inputOpcode_ = extension->major_opcode;
    const RawEventMask mask;
    xcb_input_xi_select_events(c, connection_.root(), 1, &mask.head);
    connection_.addEventHandler([this](const xcb_generic_event_t& event) { handle(event); });
    connection_.flush();
    readModifierMapping();
    if (const auto pointer = queryPointer()) {
        lastRoot_ = pointer->root;
        takeServerModifiers(pointer->mask);
    }
    std::string error;
    sampler_ = Connection::open(connection_.displayName(), error);
    if (!sampler_) Debug::log([&] { return "the drag is sampled on the main connection: " + error; });
}

void Input::mappingChanged() {
    readModifierMapping();
    // Every client is told of mapping changes, the sampler too: as nothing else reads
    // its events, they are dropped here, or they would pile up.
    if (sampler_) sampler_->dispatchEvents(false);
}

void Input::readModifierMapping() {
    xcb_connection_t* c = connection_.get();
    Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!mapping) return;
    // Eight rows of keys: shift, lock, control, mod1 … mod5.
    modifierOfKey_.clear();
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i)
            if (const xcb_keycode_t key = keys[modifier * perModifier + i])
                modifierOfKey_[key] = static_cast<std::uint16_t>(1u << modifier);
}

Input::~Input() {
    if (sampling_) sampling_->cancel();
}

platform::Subscription Input::watch(std::function<void(const platform::PointerEvent&)> handler) {
    return watchers_.add(std::move(handler));
}

std::uint16_t Input::heldModifiers() const {
    std::uint16_t mask = serverModifiers_;
    for (const std::uint32_t key : heldKeys_)
        if (const auto it = modifierOfKey_.find(key); it != modifierOfKey_.end()) mask |= it->second;
    return mask;
}

void Input::takeServerModifiers(std::uint16_t mask) {
    serverModifiers_ = mask;
    heldKeys_.clear();
    // Key events already queued are applied again on top: a press or release once
    // more leaves the same state.
    modifiers_ = modifiersOf(heldModifiers());
}

Point Input::mouseLocation() const {
    const auto pointer = queryPointer();
    return pointer ? pointer->root : lastRoot_;
}

void Input::askPointer() {
    asked_ = xcb_query_pointer(sampler_->get(), connection_.root());
    sampler_->flush();
}

std::optional<Input::Pointer> Input::queryPointer() const {
    xcb_connection_t* c = connection_.get();
    return pointerOf(Reply<xcb_query_pointer_reply_t>(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr)));
}

std::optional<Input::Pointer> Input::pointerOf(const Reply<xcb_query_pointer_reply_t>& reply) {
    if (!reply) return std::nullopt;
    return Pointer{Point{double(reply->root_x), double(reply->root_y)}, reply->mask};
}

void Input::handle(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7F) != XCB_GE_GENERIC) return;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != inputOpcode_) return;
    // Each runs as its own task, in the order the events came.
    std::function<void()> work;
    switch (generic.event_type) {
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE: {
        const auto& button = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
        if (button.detail != leftButton) return;
        if (generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS)
            work = [this] { leftButtonPressed(); };
        else
            work = [this] { leftButtonReleased(); };
        break;
    }
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
        const auto& key = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
        const bool down = generic.event_type == XCB_INPUT_RAW_KEY_PRESS;
        work = [this, keycode = key.detail, down] { keyChanged(keycode, down); };
        break;
    }
    default:
        return;
    }
    queue_.post([alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (!alive.expired()) work();
    });
}

void Input::leftButtonPressed() {
    if (leftDown_) return;
    leftDown_ = true;
    // The press is where the drag starts: asked and waited for.
    const auto pointer = queryPointer();
    if (pointer) {
        lastRoot_ = pointer->root;
        takeServerModifiers(pointer->mask);
    }
    if (sampler_) askPointer();
    // Cancelled when the drag ends, and at the latest with this Input.
    sampling_ = queue_.repeatEvery(samplingInterval, [this] { sample(); });
    deliver(platform::PointerEvent::Kind::buttonDown);
}

void Input::leftButtonReleased() {
    // A release without a press (the button was down before we started, or the
    // release came twice) ends nothing.
    if (!leftDown_) return;
    // Where the pointer ended up counts as part of the drag.
    catchUp();
    leftDown_ = false;
    sampling_->cancel();
    sampling_.reset();
    deliver(platform::PointerEvent::Kind::buttonUp);
}

void Input::keyChanged(std::uint32_t keycode, bool down) {
    // A set, not a count: a release may come twice.
    if (down) {
        heldKeys_.insert(keycode);
    } else {
        heldKeys_.erase(keycode);
        // Which key of a modifier the server's report stood for is unknown: the
        // release of any of them ends it, as a modifier left stuck would be worse.
        if (const auto it = modifierOfKey_.find(keycode); it != modifierOfKey_.end())
            serverModifiers_ &= static_cast<std::uint16_t>(~it->second);
    }
    const platform::Modifiers modifiers = modifiersOf(heldModifiers());
    if (modifiers == modifiers_) return;
    modifiers_ = modifiers;
    deliver(platform::PointerEvent::Kind::modifiersChanged);
}

void Input::sample() {
    if (tick_) tick_();
    if (!sampler_) {
        dragTo(queryPointer());
        return;
    }
    // The answer to the query of the previous tick, so the position is one tick
    // (16 ms) old: the price of not waiting for a reply at every tick.
    std::optional<Pointer> pointer;
    if (asked_) {
        void* answer = nullptr;
        if (!xcb_poll_for_reply(sampler_->get(), asked_->sequence, &answer, nullptr))
            return; // not here yet: the same query is looked for again next tick
        asked_.reset();
        pointer = pointerOf(Reply<xcb_query_pointer_reply_t>(static_cast<xcb_query_pointer_reply_t*>(answer)));
    }
    askPointer();
    dragTo(pointer);
}

void Input::catchUp() {
    if (!leftDown_) return;
    if (asked_) {
        xcb_discard_reply(sampler_->get(), asked_->sequence);
        asked_.reset();
    }
    dragTo(queryPointer());
}

void Input::dragTo(const std::optional<Pointer>& pointer) {
    if (!pointer || pointer->root == lastRoot_) return;
    lastRoot_ = pointer->root;
    deliver(platform::PointerEvent::Kind::motion);
}

void Input::deliver(platform::PointerEvent::Kind kind) { watchers_.notify({kind, lastRoot_, leftDown_, modifiers_}); }

} // namespace tessadex::x11
