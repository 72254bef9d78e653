#pragma once
// The registry of global shortcuts: each registration gets the next id and keeps its
// handler, which runs when the desktop reports that id pressed, until the
// registration's subscription ends; then the keys are given back.

#include "platform/hotkeys.h"
#include "platform/subscription.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tessadex {

class HotKeyCenter {
public:
    struct Shortcut {
        platform::HotKey key;
        std::function<void()> handler;
    };

    explicit HotKeyCenter(platform::HotKeyService& service);
    HotKeyCenter(const HotKeyCenter&) = delete;
    HotKeyCenter& operator=(const HotKeyCenter&) = delete;

    // Registers the shortcuts together, for as long as the subscription lasts.
    // `answered` runs once the desktop has answered, unless the subscription ended
    // first, with the positions of the shortcuts someone else holds, in order.
    platform::Subscription registerHotKeys(std::vector<Shortcut> shortcuts,
                                           std::function<void(std::vector<std::size_t> taken)> answered);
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
