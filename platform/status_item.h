#pragma once
// The program's item in the status bar (the system tray): an image named by a
// symbol, a menu asked for afresh each time the user opens it, and notices.

#include "platform/menu.h"

#include <functional>
#include <string>
#include <vector>

namespace tessadex::platform {

// Builds the menu just before it opens, and runs the item the user chose.
struct MenuProvider {
    std::function<std::vector<MenuItem>()> build;
    std::function<void(const MenuItem&)> perform;
};

class StatusItem {
public:
    virtual ~StatusItem() = default;
    // The image of the symbol (a backend that cannot draw it shows "rectangle.split.3x1"),
    // in the bar's own colours or tinted red; the item shows from the first call on.
    virtual void setSymbol(const std::string& name, const std::string& accessibilityDescription, bool redTint) = 0;
    virtual void setMenu(MenuProvider provider) = 0;
    // A short notice that does not wait for the user: a title and one or two sentences.
    virtual void showNotice(const std::string& title, const std::string& text) = 0;
};

} // namespace tessadex::platform
