#pragma once
// Global hotkeys as passive key grabs on the root window. A key symbol is grabbed on
// the key that gives it, with the X modifiers of the wanted ones (platform/x11/
// modifiers.h). Every combination is also grabbed with Caps Lock and Num Lock on, so
// the locks do not get in the way. A batch of registrations sends every grab first
// and then waits once for the server's answer. When the keyboard mapping changes (a
// new layout, xmodmap) the keys and the Num Lock bit may move: a combination whose
// key or lock bits moved is grabbed again where its key now lies.

#include "platform/hotkeys.h"
#include "platform/main_queue.h"
#include "platform/x11/connection.h"
#include "platform/x11/keyboard_mapping_watch.h"

#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tessadex::x11 {

class HotKeys : public platform::HotKeyService {
public:
    HotKeys(Connection& connection, platform::MainQueue& queue);
    ~HotKeys() override;
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    platform::Subscription installHandler(std::function<void(std::uint32_t id)> handler) override;
    void registerHotKeys(const std::vector<platform::HotKeyRegistration>& wanted,
                         std::function<void(std::vector<std::uint32_t> taken)> answered) override;
    void unregisterHotKey(std::uint32_t id) override;

private:
    struct Grab {
        platform::HotKey key;
        std::uint16_t modifiers; // X modifiers
        std::uint32_t id;
        std::optional<xcb_keycode_t> keycode; // none while the combination cannot be grabbed
    };
    void handle(const xcb_generic_event_t& event);
    // The keycode the keysym lies on now, or none.
    std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t keysym) const;
    // The combination alone, and with Caps Lock, Num Lock or both.
    std::vector<std::uint16_t> lockVariants() const;
    // Grabs each grab's key with its modifiers and every lock variant, all or none:
    // the keycode of one that another client holds is reset. One round trip, and one
    // more to give back what was granted of those held elsewhere.
    void grabAll(const std::vector<Grab*>& grabs);
    void ungrab(xcb_keycode_t keycode, std::uint16_t modifiers, const std::vector<std::uint16_t>& variants);
    void regrab();
    std::uint16_t numLockMask();

    Connection& connection_;
    platform::MainQueue& queue_;
    xcb_key_symbols_t* symbols_;
    std::uint16_t numLock_;
    std::vector<Grab> grabs_;
    platform::Subscribers<std::uint32_t> handlers_;
    KeyboardMappingWatch mappingWatch_{connection_, queue_, [this] { regrab(); }};
};

} // namespace tessadex::x11
