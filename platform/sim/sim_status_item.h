#pragma once
// Simulated status item: keeps the image it was given and the notices it showed, and
// lets a test open the menu and choose an item as the user would.

#include "platform/status_item.h"

#include <string>
#include <utility>
#include <vector>

namespace tessadex::sim {

class SimStatusItem : public platform::StatusItem {
public:
    void setSymbol(const std::string& name, const std::string& accessibilityDescription, bool redTint) override {
        symbol = name;
        description = accessibilityDescription;
        red = redTint;
    }
    void setMenu(platform::MenuProvider provider) override { provider_ = std::move(provider); }
    void showNotice(const std::string& title, const std::string& text) override { notices.push_back({title, text}); }

    // The menu as it opens now; empty while none is attached.
    std::vector<platform::MenuItem> open() const {
        return provider_.build ? provider_.build() : std::vector<platform::MenuItem>{};
    }
    void choose(const platform::MenuItem& item) const {
        if (provider_.perform) provider_.perform(item);
    }

    std::string symbol; // empty until one is set
    std::string description;
    bool red = false;
    std::vector<std::pair<std::string, std::string>> notices; // title and text, in order

private:
    platform::MenuProvider provider_;
};

} // namespace tessadex::sim
