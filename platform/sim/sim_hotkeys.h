#pragma once
// Simulated hotkeys: combinations held by other clients, registrations in order,
// and presses delivered at once to the installed handlers.

#include "platform/hotkeys.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace tessadex::sim {

class SimHotKeys : public platform::HotKeyService {
public:
    struct Registration {
        std::uint32_t keyCode, modifiers, id;
        bool operator==(const Registration&) const = default;
    };

    platform::Subscription installHandler(std::function<void(std::uint32_t)> handler) override {
        ++installs;
        return handlers_.add(std::move(handler));
    }
    bool registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t id) override {
        if (heldElsewhere.contains({keyCode, modifiers})) return false;
        registrations.push_back({keyCode, modifiers, id});
        return true;
    }
    void unregisterHotKey(std::uint32_t id) override {
        std::erase_if(registrations, [id](const Registration& r) { return r.id == id; });
    }
    // The user presses a combination: the handler gets its id if it was registered.
    // Returns whether anything received the press.
    bool press(std::uint32_t keyCode, std::uint32_t modifiers) {
        for (const auto& r : registrations)
            if (r.keyCode == keyCode && r.modifiers == modifiers && !handlers_.empty()) {
                handlers_.notify(r.id);
                return true;
            }
        return false;
    }
    // Delivers a raw id, as a press whose id nobody registered.
    void deliver(std::uint32_t id) { handlers_.notify(id); }

    std::set<std::pair<std::uint32_t, std::uint32_t>> heldElsewhere;
    std::vector<Registration> registrations;
    int installs = 0;

private:
    platform::Subscribers<std::uint32_t> handlers_;
};

} // namespace tessadex::sim
