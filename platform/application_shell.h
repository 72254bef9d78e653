#pragma once
// The program's settings window. Bringing the program to the front is the
// workspace's activateIgnoringOtherApps.

#include "platform/types.h"
#include "platform/workspace.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessadex::platform {

// --- the settings window ---

// Bits of a window's style mask.
enum WindowStyle : std::uint64_t {
    windowStyleTitled = 1,
    windowStyleClosable = 2,
    windowStyleMiniaturizable = 4,
    windowStyleResizable = 8,
};

// One item of a tab bar: its text with a named symbol beside it.
struct TabItem {
    std::string label;
    std::string systemImage;
    bool operator==(const TabItem&) const = default;
};

// A tab bar over one page per item, inset from the window's edges.
struct TabView {
    std::vector<TabItem> items;
    double inset = 0;
    Size minimumSize;
    bool operator==(const TabView&) const = default;
};

// What a settings window is made with: its title, its style mask, the size of its
// content and the least it may be resized to, and what it shows.
struct SettingsWindowLook {
    std::string title;
    std::uint64_t styleMask = 0;
    Size contentSize; // points
    Size minSize;
    TabView content;
    bool operator==(const SettingsWindowLook&) const = default;
};

// A window with a tab bar. Closing it, by its close button or its menu, hides it:
// the window and what it shows stay for the next makeKeyAndOrderFront.
class SettingsWindow {
public:
    virtual ~SettingsWindow() = default;
    // Centres the window on the screen; done once, before it is first shown.
    virtual void center() = 0;
    // Shows the window at the front and gives it the keyboard focus.
    virtual void makeKeyAndOrderFront() = 0;
    // Shows the page of that tab-bar item (an index into TabView::items).
    virtual void selectTab(std::size_t index) = 0;
    // Runs when the user chooses a tab-bar item; selectTab does not run it.
    virtual void setTabChosen(std::function<void(std::size_t)> handler) = 0;
    // Runs when the window is about to close, whoever closes it.
    virtual void setWillClose(std::function<void()> handler) = 0;
};

// --- the application ---

class ApplicationShell {
public:
    virtual ~ApplicationShell() = default;
    // Made hidden.
    virtual std::unique_ptr<SettingsWindow> createSettingsWindow(const SettingsWindowLook& look) = 0;
};

} // namespace tessadex::platform
