#pragma once
// Global hotkeys as passive key grabs on the root window. The system names keys by
// their virtual key codes and modifiers by hotkey masks; both are translated to the
// X keyboard through the key table (platform/keys.h). Every combination is also grabbed with Caps Lock and Num Lock
// on, so the locks do not get in the way. When the keyboard mapping changes (a new
// layout, xmodmap) the keys and the Num Lock bit may move: a combination whose key
// or lock bits moved is grabbed again where its key now lies.

#include "platform/hotkeys.h"
#include "platform/main_queue.h"
#include "platform/x11/connection.h"
#include "platform/x11/keyboard_mapping_watch.h"

#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tessadex::x11 {

// The keysym of a virtual key code: the digits 1 to 9 and 0, and Return.
std::optional<xcb_keysym_t> keysymForKeyCode(std::uint32_t keyCode);
// The X modifier mask of a Carbon mask (control, option = Alt/Mod1, shift, command =
// Super/Mod4); none when it holds anything else.
std::optional<std::uint16_t> modifiersForCarbonMask(std::uint32_t carbonMask);

class HotKeys : public platform::HotKeyService {
public:
    HotKeys(Connection& connection, platform::MainQueue& queue);
    ~HotKeys() override;
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    platform::Subscription installHandler(std::function<void(std::uint32_t id)> handler) override;
    bool registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t id) override;
    void unregisterHotKey(std::uint32_t id) override;

private:
    struct Grab {
        std::uint32_t keyCode; // as registered
        std::uint32_t carbonMask;
        xcb_keysym_t keysym;
        std::uint16_t modifiers;
        std::uint32_t id;
        std::optional<xcb_keycode_t> keycode; // none while the combination cannot be grabbed
    };
    void handle(const xcb_generic_event_t& event);
    // The keycode the keysym lies on now, or none.
    std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t keysym) const;
    // The combination alone, and with Caps Lock, Num Lock or both.
    std::vector<std::uint16_t> lockVariants() const;
    // Grabs the key with the modifiers and every lock variant; all or none.
    bool grab(xcb_keycode_t keycode, std::uint16_t modifiers);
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
