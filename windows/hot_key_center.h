#pragma once
// The registry of global shortcuts: each successful registration gets the next id
// and keeps its handler, which runs when the desktop reports that id pressed.
// Registrations last for the whole run; there is no way to unregister.

#include "platform/hotkeys.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace tessadex {

class HotKeyCenter {
public:
    explicit HotKeyCenter(platform::HotKeyService& service);
    HotKeyCenter(const HotKeyCenter&) = delete;
    HotKeyCenter& operator=(const HotKeyCenter&) = delete;

    // True when the shortcut is now registered; false when someone else holds it.
    bool registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::function<void()> handler);
    // Runs the handler registered under the id; an unknown id does nothing.
    void fire(std::uint32_t id);

private:
    void installHandlerIfNeeded();

    platform::HotKeyService& service_;
    std::map<std::uint32_t, std::function<void()>> handlers_;
    std::uint32_t nextID_ = 1;
    bool installed_ = false;
    // The desktop keeps the press handler for the whole run; it must not reach a
    // registry that is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tessadex
