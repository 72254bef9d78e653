#pragma once
// The program as an application of the desktop: whether it shows up among the
// desktop's applications (the taskbar), its main menu, and the settings window.
// Bringing the program to the front is the workspace's activateIgnoringOtherApps.

#include "platform/types.h"
#include "platform/workspace.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessadex::platform {

// --- the main menu ---

// An entry of the main menu. The action names what the entry asks for, as a
// message to whoever takes it ("undo:", "terminate:"): the focused control, the
// window, the application. The key is used with the command key (Ctrl here); a
// capital letter adds Shift.
struct MainMenuItem {
    std::string title;
    std::string action;
    std::string keyEquivalent;
    bool separator = false;

    static MainMenuItem separatorItem() { return {{}, {}, {}, true}; }
    bool operator==(const MainMenuItem&) const = default;
};

// A submenu of the menu bar; the application menu has no title of its own and is
// shown under the program's name.
struct MainMenuSubmenu {
    std::string title;
    std::vector<MainMenuItem> items;
    bool operator==(const MainMenuSubmenu&) const = default;
};

using MainMenu = std::vector<MainMenuSubmenu>;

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
    // Regular: the program owns windows the desktop lists among its applications.
    // Accessory: the program shows only in the status bar (panels and the mirror
    // window apart).
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // The menu of the program's windows made from now on.
    virtual void setMainMenu(const MainMenu& menu) = 0;
    // Made hidden, with the main menu.
    virtual std::unique_ptr<SettingsWindow> createSettingsWindow(const SettingsWindowLook& look) = 0;
};

} // namespace tessadex::platform
