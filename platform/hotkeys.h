#pragma once
// Global hotkeys: a key symbol with modifiers (platform/keys.h), reported by id when
// pressed. Registrations go out together and are answered together: whether
// another client holds a combination is known only once the desktop has replied.

#include "platform/keys.h"
#include "platform/subscription.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tessadex::platform {

struct HotKey {
    std::uint32_t keysym = 0;
    Modifiers modifiers;
    bool operator==(const HotKey&) const = default;
};

struct HotKeyRegistration {
    HotKey key;
    std::uint32_t id = 0;
};

class HotKeyService {
public:
    virtual ~HotKeyService() = default;
    // A handler that receives the id of every pressed hotkey, on the main queue,
    // until the subscription ends.
    virtual Subscription installHandler(std::function<void(std::uint32_t id)> handler) = 0;
    // Registers every combination under its id. `answered` runs once on the main
    // queue with the ids of the combinations held by another client (or the system),
    // in the order given; the others are registered until unregistered.
    virtual void registerHotKeys(const std::vector<HotKeyRegistration>& wanted,
                                 std::function<void(std::vector<std::uint32_t> taken)> answered) = 0;
    // Gives the combination registered under the id back; an unknown id does nothing.
    virtual void unregisterHotKey(std::uint32_t id) = 0;
};

} // namespace tessadex::platform
