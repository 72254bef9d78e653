#pragma once
// Simulated login item: a registration the test can also change from outside, and
// an injectable failure with the system's description.

#include "platform/login_item.h"

#include <optional>
#include <string>

namespace tessadex::sim {

class SimLoginItem : public platform::LoginItemService {
public:
    bool enabled() const override { return registered; }
    platform::FileError registerItem() override { return change(true); }
    platform::FileError unregisterItem() override { return change(false); }
    std::filesystem::path location() const override { return "/home/user/.config/autostart/tessadex.desktop"; }

    bool registered = false;
    std::optional<std::string> failure; // every change fails with this while set
    int changes = 0;

private:
    platform::FileError change(bool on) {
        ++changes;
        if (failure) return failure;
        registered = on;
        return std::nullopt;
    }
};

} // namespace tessadex::sim
