#pragma once
// The General tab, as logic: whether the program can move windows (a window manager
// runs), the drag and gap options, the list of shortcuts, the update switches, the
// login item, showing the configuration file and the reset with its confirmation.
// While the tab shows, the window manager and the login item are asked again every
// 1.5 s, so a change made outside the program shows.

#include "config/config_store.h"
#include "platform/file_manager.h"
#include "platform/input.h"
#include "platform/login_item.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "platform/workspace.h"
#include "settings/confirmation.h"
#include "updates/updates.h"
#include "windows/permission.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessadex {

class Windows;

class GeneralTab {
public:
    static constexpr double pollInterval = 1.5; // seconds

    struct Section {
        static constexpr std::string_view permission = "Permission";
        static constexpr std::string_view dragging = "Dragging";
        static constexpr std::string_view zones = "Zones";
        static constexpr std::string_view shortcuts = "Keyboard shortcuts";
        static constexpr std::string_view updates = "Updates";
        static constexpr std::string_view app = "App";
    };
    struct Label {
        static constexpr std::string_view trusted = "Tessadex can move windows";
        static constexpr std::string_view untrusted = "Tessadex needs a window manager to move windows";
        static constexpr std::string_view untrustedHint =
            "Start a window manager that follows the EWMH standard, such as openbox, xfwm4 or KWin.";
        static constexpr std::string_view dragEnabled = "Snap windows when dragging with a key held";
        static constexpr std::string_view dragModifier = "Key to hold";
        static constexpr std::string_view dragKeyUnseen =
            "On KDE Plasma on Wayland, KWin tells no program which keys are held: there, every window you drag "
            "snaps while this is on. The key to hold applies on X11 desktops.";
        static constexpr std::string_view gap = "Gap between windows";
        static constexpr std::string_view shortcutKeys = "Shortcut keys";
        static constexpr std::string_view shortcutKeysNote =
            "Ctrl+Super is for desktops whose window manager holds Ctrl+Alt with the digits, such as icewm.";
        static constexpr std::string_view autoCheck = "Check for updates automatically";
        static constexpr std::string_view autoInstall = "Download and install updates automatically";
        static constexpr std::string_view updatesNote =
            "Tessadex checks the Tessadex website about once a day. Only updates signed by Tessadex are installed.";
        static constexpr std::string_view checkNow = "Check Now";
        static constexpr std::string_view launchAtLogin = "Launch at login";
        static constexpr std::string_view showConfigFile = "Show Config File";
        static constexpr std::string_view reset = "Reset to Defaults…";
    };
    static constexpr Confirmation resetConfirmation{
        "Reset Tessadex to defaults?",
        "This removes your layouts, display settings and app rules.",
        "Reset",
        "Cancel",
    };

    // The keys after the shortcut keys ("Ctrl+Alt+"), and what they do.
    struct Shortcut {
        std::string_view keys;
        std::string_view description;
    };
    static constexpr std::array<Shortcut, 5> shortcuts{{
        {"1 … 9", "Move the active window to zone 1–9 on its display"},
        {"Return", "Fill the display"},
        {"0", "Arrange all windows that have app rules"},
        {"Shift+1 … 9", "Share zone 1–9 in a video call (press again to stop)"},
        {"Shift+0", "Stop sharing"},
    }};

    struct GapEntry {
        double points;
        std::string title;
        bool operator==(const GapEntry&) const = default;
    };
    static std::vector<GapEntry> gapEntries();

    // What the tab reaches: the version is none for a build that has none.
    struct Services {
        const Windows& windows;
        const Permission& permission;
        Updates& updates;
        platform::LoginItemService& loginItem;
        platform::FileManager& fileManager;
        platform::Workspace& workspace;
        const platform::InputService& input;
        platform::MainQueue& mainQueue;
        platform::NotificationCenter& notifications;
    };

    GeneralTab(ConfigStore& store, Services services, std::optional<std::string> version);
    ~GeneralTab();
    GeneralTab(const GeneralTab&) = delete;
    GeneralTab& operator=(const GeneralTab&) = delete;

    // Runs after every change of what the tab shows: an edit of the configuration
    // (from here or elsewhere) or a new answer of the poll.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    // The tab comes on screen: the update switches are read and the poll starts.
    void appear();
    // The tab leaves the screen: the poll stops.
    void disappear();
    bool polling() const { return poll_ != nullptr; }

    // Permission.
    bool trusted() const { return trusted_; }
    std::string_view permissionHeadline() const { return trusted_ ? Label::trusted : Label::untrusted; }
    // The window manager that runs, or that none does.
    std::string permissionDetail() const;

    // Dragging.
    bool dragEnabled() const { return store_.config().dragEnabled; }
    void setDragEnabled(bool on);
    static std::vector<std::string> dragModifierTitles();
    std::size_t dragModifierIndex() const;
    void chooseDragModifier(std::size_t index);
    bool dragModifierEnabled() const { return dragEnabled(); }
    // Whether the desktop tells which keys are held during a drag; where not, the tab
    // says that every drag snaps (Label::dragKeyUnseen).
    bool dragKeySeen() const { return services_.input.seesModifiers(); }

    // Shortcuts: the modifiers they are held with, and each written out with them.
    static std::vector<std::string> shortcutKeysTitles();
    std::size_t shortcutKeysIndex() const;
    void chooseShortcutKeys(std::size_t index);
    std::string shortcutKeysText(const Shortcut& shortcut) const; // "Ctrl+Alt+1 … 9"

    // Zones: a stored gap that is none of the entries shows no entry chosen.
    std::optional<std::size_t> gapIndex() const;
    void chooseGap(std::size_t index);

    // Updates.
    bool autoCheck() const { return autoCheck_; }
    void setAutoCheck(bool on);
    bool autoInstall() const { return autoInstall_; }
    void setAutoInstall(bool on);
    bool autoInstallEnabled() const { return autoCheck_; }
    void checkNow();

    // App.
    bool loginEnabled() const { return loginEnabled_; }
    // Registers or unregisters; afterwards the switch shows the real state.
    void setLoginEnabled(bool on);
    const std::optional<std::string>& loginError() const { return loginError_; }
    // Saves at once, then shows the file in the file manager, or its folder.
    void showConfigFile();
    std::string versionText() const;

    // "Reset to Defaults…" only asks; the answer resets or not, and closes the question.
    void askToReset() { confirmReset_ = true; }
    bool confirmReset() const { return confirmReset_; }
    void answerReset(bool confirmed);

private:
    void poll();
    void announce() const;

    ConfigStore& store_;
    Services services_;
    std::optional<std::string> version_;
    std::function<void()> changed_;
    platform::Subscription configSubscription_;
    platform::TaskHandle poll_;
    bool trusted_;
    bool loginEnabled_;
    std::optional<std::string> loginError_;
    bool confirmReset_ = false;
    bool autoCheck_ = false;
    bool autoInstall_ = false;
};

} // namespace tessadex
