/*
 * Takes the program from launch to termination. Launching connects the status item, the shortcuts
 * and the notification observers first, then starts the rule engine if the accessibility
 * permission is there; otherwise a timer calls trustTick until it is. Share and save notifications
 * later update the status item, and termination stops sharing before it saves.
 */
#include "app/application.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "diagnostics/debug.h"
#include "rules/rule_engine.h"
#include "share/zone_share.h"
#include "updates/updates.h"
#include "windows/permission.h"
#include "windows/windows.h"

#include <sstream>

namespace tessadex {

namespace {

constexpr const char* accessibilityDescription = "Tessadex";

// A frame as the diagnostics write it: (x, y, width, height).
std::string describe(const Rect& frame) {
    // A display of 1920 by 1080 at the origin gives "(0, 0, 1920, 1080)".
    std::ostringstream text;
    text << "(" << frame.x << ", " << frame.y << ", " << frame.width << ", " << frame.height << ")";
    return text.str();
}

} // namespace

// run is moved into run_, so the shortcuts and the menu are given run_, not the emptied parameter.
// This relies on run_ being declared before both in the class, as members are initialized in
// declaration order.
Application::Application(Parts parts, std::string ownBundleIdentifier, Shortcuts::Run run, std::function<void()> quit)
    : platform_(parts.platform), store_(parts.store), ruleEngine_(parts.ruleEngine), zoneShare_(parts.zoneShare),
      windows_(parts.windows), permission_(parts.permission), updates_(parts.updates), run_(std::move(run)),
      shortcuts_(parts.platform, parts.store, parts.hotKeys, run_),
      snapper_(parts.platform, parts.store, parts.windows, parts.displays),
      menu_({parts.platform, parts.store, parts.commands, shortcuts_, parts.ruleEngine, parts.zoneShare, parts.windows,
             parts.displays, parts.permission, parts.updates},
            std::move(ownBundleIdentifier), run_, std::move(quit)) {}

Application::~Application() {
    // The timer's callback captures this. There is no timer to cancel if the permission was
    // present at launch or has been granted since.
    if (trustTimer_) trustTimer_->cancel();
    // The status item outlives this: it must not ask a menu that is gone.
    platform_.statusItem.setMenu({});
}

void Application::applicationDidFinishLaunching() {
    platform_.statusItem.setSymbol(idleSymbol, accessibilityDescription, false);
    platform_.statusItem.setMenu({
        [this] { return menu_.menuNeedsUpdate(); },
        [this](const MenuItem& item) { menu_.perform(item); },
    });
    // The observer below reacts only to changes, so the first registration has to be made here.
    shortcuts_.registerHotKeys();
    // A change of the shortcut keys in the settings takes effect at once.
    shortcutKeysObserver_ =
        platform_.notifications.observe(tessadexConfigChanged, [this] { shortcuts_.registerHotKeys(); });
    shareObserver_ = platform_.notifications.observe(tessadexShareChanged, [this] { showShareState(); });
    // The store's first save ran before anyone listened.
    saveObserver_ = platform_.notifications.observe(tessadexSaveStateChanged, [this] { showSaveState(); });
    if (store_.saveProblem()) showSaveState();
    store_.rememberConnectedDisplays();
    snapper_.start();
    updates_.start();
    logLaunch();

    if (windows_.isTrusted(false)) {
        ruleEngine_.start();
        return;
    }
    // Without the permission the rule engine stays off, while the shortcuts, the menu and the
    // snapper are already set up. The settings open on the General tab, and the permission is
    // checked every 2 seconds.
    run_({.kind = control::Command::Kind::settings, .tab = SettingsTab::general});
    permission_.request();
    trustTimer_ = platform_.mainQueue.repeatEvery(trustPollInterval, [this] { trustTick(); });
}

bool Application::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
    run_({.kind = control::Command::Kind::settings});
    return true;
}

void Application::applicationWillTerminate() {
    zoneShare_.stop();
    store_.saveNow();
}

// Reads the state from zoneShare_ rather than from the notification, so a repeated call just sets
// the same symbol again.
void Application::showShareState() {
    if (zoneShare_.isSharing())
        platform_.statusItem.setSymbol(sharingSymbol, accessibilityDescription, true);
    else
        platform_.statusItem.setSymbol(idleSymbol, accessibilityDescription, false);
}

// Having no problem is taken to mean that saving has recovered. The launch sequence therefore
// calls this only when a problem exists; otherwise each start would announce that settings are
// saved again.
void Application::showSaveState() {
    const std::string file = store_.fileURL().string();
    if (const auto& problem = store_.saveProblem())
        platform_.statusItem.showNotice("Tessadex cannot save its settings",
                                        "Saving " + file + " failed: " + *problem +
                                            ". Your changes stay in effect; saving is tried again at the next change.");
    else
        platform_.statusItem.showNotice("Tessadex settings are saved again", file + " holds your current settings.");
}

void Application::logLaunch() const {
    Debug::log([&] {
        return std::string("launched; permission: ") + (windows_.isTrusted(false) ? "true" : "false") +
               "; config: " + store_.fileURL().string();
    });
    for (const auto& screen : platform_.displays.screens()) {
        Debug::log([&] {
            const auto layout = store_.layout(screen);
            return "display " + screen.localizedName + " key " + Displays::key(screen) + " frame " +
                   describe(screen.frame) + " layout: " + (layout ? layout->name : "off");
        });
    }
}

// Does nothing until the permission arrives. Then the timer is dropped before the rule engine
// starts, so this path starts the engine once.
void Application::trustTick() {
    if (!windows_.isTrusted(false)) return;
    trustTimer_->cancel();
    trustTimer_.reset();
    ruleEngine_.start();
    Debug::log([] { return std::string("permission granted"); });
}

} // namespace tessadex
