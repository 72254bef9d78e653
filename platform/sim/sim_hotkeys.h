#pragma once
// Simulated hotkeys: combinations held by other clients, registrations in order,
// answered on the main queue as the desktop would, and presses delivered at once
// to the installed handlers.

#include "platform/hotkeys.h"
#include "platform/main_queue.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tessadex::sim {

class SimHotKeys : public platform::HotKeyService {
public:
    struct Registration {
        platform::HotKey key;
        std::uint32_t id;
        bool operator==(const Registration&) const = default;
    };

    explicit SimHotKeys(platform::MainQueue& queue) : queue_(queue) {}

    platform::Subscription installHandler(std::function<void(std::uint32_t)> handler) override {
        ++installs;
        return handlers_.add(std::move(handler));
    }
    void registerHotKeys(const std::vector<platform::HotKeyRegistration>& wanted,
                         std::function<void(std::vector<std::uint32_t>)> answered) override {
        ++batches;
        std::vector<std::uint32_t> taken;
        for (const auto& w : wanted) {
            if (std::find(heldElsewhere.begin(), heldElsewhere.end(), w.key) != heldElsewhere.end())
                taken.push_back(w.id);
            else
                registrations.push_back({w.key, w.id});
        }
        queue_.post([answered = std::move(answered), taken] { answered(taken); });
    }
    void unregisterHotKey(std::uint32_t id) override {
        std::erase_if(registrations, [id](const Registration& r) { return r.id == id; });
    }
    // The user presses a combination: the handler gets its id if it was registered.
    // Returns whether anything received the press.
    bool press(const platform::HotKey& key) {
        for (const auto& r : registrations)
            if (r.key == key && !handlers_.empty()) {
                handlers_.notify(r.id);
                return true;
            }
        return false;
    }
    // Delivers a raw id, as a press whose id nobody registered.
    void deliver(std::uint32_t id) { handlers_.notify(id); }

    std::vector<platform::HotKey> heldElsewhere;
    std::vector<Registration> registrations;
    int installs = 0;
    int batches = 0; // calls of registerHotKeys

private:
    platform::MainQueue& queue_;
    platform::Subscribers<std::uint32_t> handlers_;
};

} // namespace tessadex::sim
