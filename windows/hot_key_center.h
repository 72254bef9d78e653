#pragma once
// The registry of global shortcuts: each successful registration gets the next id
// and keeps its handler, which runs when the desktop reports that id pressed, until
// the registration's subscription ends; then the key is given back.

#include "platform/hotkeys.h"
#include "platform/subscription.h"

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

    // A live subscription when the shortcut is now registered; an empty one when
    // someone else holds it.
    platform::Subscription registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                          std::function<void()> handler);
    // Runs the handler registered under the id; an unknown id does nothing.
    void fire(std::uint32_t id);

private:
    void installHandlerIfNeeded();

    platform::HotKeyService& service_;
    using Handlers = std::map<std::uint32_t, std::function<void()>>;
    std::shared_ptr<Handlers> handlers_ = std::make_shared<Handlers>();
    std::uint32_t nextID_ = 1;
    bool installed_ = false;
    platform::Subscription presses_;
};

} // namespace tessadex
