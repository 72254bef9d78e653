#include "app/application.h"

#include "app/permission.h"
#include "app/updates.h"
#include "config/config_store.h"
#include "config/displays.h"
#include "diagnostics/debug.h"
#include "rules/rule_engine.h"
#include "share/zone_share.h"
#include "windows/ax.h"

#include <sstream>

namespace tessadex {

namespace {

constexpr const char* accessibilityDescription = "Tessadex";

// A frame as the diagnostics write it: (x, y, width, height).
std::string describe(const Rect& frame) {
    std::ostringstream text;
    text << "(" << frame.x << ", " << frame.y << ", " << frame.width << ", " << frame.height << ")";
    return text.str();
}

} // namespace

Application::Application(platform::Platform& platform, ConfigStore& store, HotKeyCenter& hotKeys,
                         RuleEngine& ruleEngine, ZoneShare& zoneShare, const AX& ax, const Displays& displays,
                         const Coords& coords, const Permission& permission, Updates& updates,
                         std::string ownBundleIdentifier, StatusMenu::ShowSettings showSettings,
                         std::function<void()> quit)
    : platform_(platform), store_(store), ruleEngine_(ruleEngine), zoneShare_(zoneShare), ax_(ax),
      permission_(permission), updates_(updates), showSettings_(std::move(showSettings)),
      delegate_(platform, store, hotKeys, ruleEngine, zoneShare, ax, displays, coords, permission),
      snapper_(platform, store, ax, displays, coords),
      menu_(platform, store, delegate_, ruleEngine, zoneShare, ax, displays, coords, permission, updates,
            std::move(ownBundleIdentifier), showSettings_, std::move(quit)) {}

Application::~Application() {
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
    delegate_.registerHotKeys();
    // A change of the shortcut keys in the settings takes effect at once.
    shortcutKeysObserver_ =
        platform_.notifications.observe(tessadexConfigChanged, [this] { delegate_.registerHotKeys(); });
    shareObserver_ = platform_.notifications.observe(tessadexShareChanged, [this] { showShareState(); });
    // The store's first save ran before anyone listened.
    saveObserver_ = platform_.notifications.observe(tessadexSaveStateChanged, [this] { showSaveState(); });
    if (store_.saveProblem()) showSaveState();
    store_.rememberConnectedDisplays();
    snapper_.start();
    updates_.start();
    logLaunch();

    if (ax_.isTrusted(false)) {
        ruleEngine_.start();
        return;
    }
    showSettings_(SettingsTab::general);
    permission_.request();
    trustTimer_ = platform_.mainQueue.repeatEvery(trustPollInterval, [this] { trustTick(); });
}

bool Application::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
    showSettings_(std::nullopt);
    return true;
}

void Application::applicationWillTerminate() {
    zoneShare_.stop();
    store_.saveNow();
}

void Application::showShareState() {
    if (zoneShare_.isSharing())
        platform_.statusItem.setSymbol(sharingSymbol, accessibilityDescription, true);
    else
        platform_.statusItem.setSymbol(idleSymbol, accessibilityDescription, false);
}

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
        return std::string("launched; permission: ") + (ax_.isTrusted(false) ? "true" : "false") +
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

void Application::trustTick() {
    if (!ax_.isTrusted(false)) return;
    trustTimer_->cancel();
    trustTimer_.reset();
    ruleEngine_.start();
    Debug::log([] { return std::string("permission granted"); });
}

} // namespace tessadex
