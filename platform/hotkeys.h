#pragma once
// Global hotkeys: a virtual key code with a hotkey modifier mask, both as the key
// table (platform/keys.h) lists them, reported by id when pressed.

#include "platform/subscription.h"

#include <cstdint>
#include <functional>

namespace tessadex::platform {

class HotKeyService {
public:
    virtual ~HotKeyService() = default;
    // A handler that receives the id of every pressed hotkey, on the main queue,
    // until the subscription ends.
    virtual Subscription installHandler(std::function<void(std::uint32_t id)> handler) = 0;
    // False when the combination is held by another client (or the system).
    virtual bool registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t id) = 0;
    // Gives the combination registered under the id back; an unknown id does nothing.
    virtual void unregisterHotKey(std::uint32_t id) = 0;
};

} // namespace tessadex::platform
