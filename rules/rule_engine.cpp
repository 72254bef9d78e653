#include "rules/rule_engine.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "diagnostics/debug.h"
#include "geometry/geometry.h"

namespace tessadex {

namespace {
constexpr double newWindowDelay = 0.3;
// Applications open their first windows at different speeds: a few passes catch
// the slow ones without waiting long for the fast ones.
constexpr double launchPassDelays[] = {0.6, 1.5, 3.0};
constexpr double displayChangeDelay = 2.0;
} // namespace

RuleEngine::RuleEngine(platform::Platform& platform, ConfigStore& store, const Windows& windows,
                       const Displays& displays)
    : platform_(platform), store_(store), windows_(windows), displays_(displays) {}

RuleEngine::~RuleEngine() {
    // The other delayed tasks hold this engine weakly and do nothing once it is
    // gone; the subscriptions end with theirs.
    if (pendingDisplayChange_) pendingDisplayChange_->cancel();
}

void RuleEngine::start() {
    if (started_) return;
    started_ = true;
    subscriptions_.push_back(platform_.workspace.observeLaunch([this](const auto& app) { appLaunched(app); }));
    subscriptions_.push_back(platform_.workspace.observeTerminate([this](const auto& app) { appTerminated(app); }));
    subscriptions_.push_back(
        platform_.windows.observeWindowCreated([this](const platform::Window& window) { windowCreated(window); }));
    // A later window may get a closed one's id: it is a new window all the same.
    subscriptions_.push_back(platform_.windows.observeWindowClosed([this](platform::WindowId id) {
        for (auto& [pid, windows] : placed_) windows.erase(id);
    }));
    subscriptions_.push_back(platform_.notifications.observe(tessadexConfigChanged, [this] { syncWatched(); }));
    subscriptions_.push_back(
        platform_.notifications.observe(platform::screenParametersChanged, [this] { displaysChanged(); }));
    syncWatched();
}

void RuleEngine::syncWatched() {
    if (!windows_.isTrusted(false)) return;
    std::set<std::string> wantedBundles;
    if (store_.config().applyRulesToNewWindows) {
        for (const auto& r : store_.config().rules)
            if (r.enabled) wantedBundles.insert(r.bundleID);
    }
    std::set<platform::Pid> wanted;
    for (const auto& app : platform_.workspace.runningApplications()) {
        if (!app.bundleIdentifier || !wantedBundles.contains(*app.bundleIdentifier)) continue;
        wanted.insert(app.processIdentifier);
        if (!watched_.contains(app.processIdentifier)) attach(app.processIdentifier);
    }
    std::vector<platform::Pid> unwanted;
    for (const auto pid : watched_)
        if (!wanted.contains(pid)) unwanted.push_back(pid);
    for (auto pid : unwanted) detach(pid);
}

void RuleEngine::arrangeAll() {
    if (!windows_.isTrusted(false)) return;
    std::vector<WindowMove> placements;
    for (const auto& app : platform_.workspace.runningApplications()) {
        if (!app.bundleIdentifier) continue;
        const auto found = rule(*app.bundleIdentifier);
        if (!found) continue;
        for (const auto& window : windows_.ofApplication(app.processIdentifier))
            if (const auto frame = placement(*found, window)) placements.push_back({window, *frame});
    }
    place(placements);
    Debug::log([&] { return "arranged " + std::to_string(placements.size()) + " window(s)"; });
}

std::optional<AppRule> RuleEngine::rule(const std::string& bundleID) const {
    for (const auto& r : store_.config().rules)
        if (r.enabled && r.bundleID == bundleID) return r;
    return std::nullopt;
}

std::optional<std::pair<platform::Screen, ZoneLayout>> RuleEngine::destination(const AppRule& rule) const {
    if (!rule.displayKey) return displays_.firstZonedScreen(store_);
    // A named display that is not connected places nothing: moving the window to
    // another display would surprise more than leaving it alone.
    auto screen = displays_.screen(*rule.displayKey);
    if (!screen) return std::nullopt;
    auto layout = store_.layout(*screen);
    if (!layout || layout->zones.empty()) return std::nullopt;
    return std::pair{std::move(*screen), std::move(*layout)};
}

bool RuleEngine::apply(const AppRule& rule, const platform::Window& window) {
    const auto frame = placement(rule, window);
    if (!frame || !windows_.window(window.id)) return false;
    windows_.setFrame(window, *frame);
    return true;
}

std::optional<Rect> RuleEngine::placement(const AppRule& rule, const platform::Window& window) const {
    if (!Windows::isStandard(window)) return std::nullopt;
    const auto target = destination(rule);
    if (!target) return std::nullopt;
    const auto& [screen, layout] = *target;
    const auto index = rule.zoneNumber - 1;
    if (index < 0 || index >= static_cast<std::int64_t>(layout.zones.size())) return std::nullopt;
    return Geometry::frame(layout.zones[static_cast<std::size_t>(index)].rect, screen, store_.config().gap);
}

void RuleEngine::place(const std::vector<WindowMove>& placements) {
    windows_.setFrames(placements);
    for (const auto& placement : placements) markPlaced(placement.window);
}

void RuleEngine::appLaunched(const platform::RunningApplication& app) {
    if (!store_.config().applyRulesToNewWindows || !app.bundleIdentifier) return;
    const auto found = rule(*app.bundleIdentifier);
    if (!found) return;
    for (double delay : launchPassDelays) {
        platform_.mainQueue.postAfter(delay, [weak = weak(), r = *found, pid = app.processIdentifier] {
            if (auto engine = weak.lock()) engine->launchPass(r, pid);
        });
    }
}

void RuleEngine::launchPass(const AppRule& rule, platform::Pid pid) {
    // Its windows from now on are watched too; those open already are placed here.
    watched_.insert(pid);
    std::vector<WindowMove> placements;
    for (const auto& window : windows_.ofApplication(pid)) {
        if (alreadyPlaced(window)) continue;
        if (const auto frame = placement(rule, window)) placements.push_back({window, *frame});
    }
    place(placements);
    for (std::size_t i = 0; i < placements.size(); ++i) {
        Debug::log(
            [&] { return "placed " + rule.appName + " launch window in zone " + std::to_string(rule.zoneNumber); });
    }
}

void RuleEngine::appTerminated(const platform::RunningApplication& app) { detach(app.processIdentifier); }

void RuleEngine::displaysChanged() {
    store_.rememberConnectedDisplays();
    if (!store_.config().arrangeOnDisplayChange) return;
    // Displays settle in several steps: arrange once, after the last of them.
    if (pendingDisplayChange_) pendingDisplayChange_->cancel();
    pendingDisplayChange_ = platform_.mainQueue.postAfter(displayChangeDelay, [weak = weak()] {
        if (auto engine = weak.lock()) engine->arrangeAll();
    });
}

void RuleEngine::attach(platform::Pid pid) {
    watched_.insert(pid);
    // Windows open before watching began are the user's: only later ones are placed.
    for (const auto& window : windows_.ofApplication(pid)) markPlaced(window);
}

void RuleEngine::detach(platform::Pid pid) {
    watched_.erase(pid);
    placed_.erase(pid);
}

void RuleEngine::windowCreated(const platform::Window& window) {
    if (!store_.config().applyRulesToNewWindows || !watched_.contains(window.pid) || alreadyPlaced(window)) return;
    const auto app = platform_.workspace.runningApplication(window.pid);
    if (!app || !app->bundleIdentifier) return;
    const auto found = rule(*app->bundleIdentifier);
    if (!found) return;
    // Applications set a new window's final frame just after creating it: placing
    // it at once would be undone.
    platform_.mainQueue.postAfter(newWindowDelay, [weak = weak(), id = window.id, r = *found] {
        auto engine = weak.lock();
        if (!engine) return;
        // A window that closed in the meantime is left alone.
        const auto now = engine->windows_.window(id);
        if (!now || engine->alreadyPlaced(*now)) return;
        const auto frame = engine->placement(r, *now);
        if (!frame) return;
        engine->place({{*now, *frame}});
        Debug::log([&] { return "placed new " + r.appName + " window in zone " + std::to_string(r.zoneNumber); });
    });
}

void RuleEngine::markPlaced(const platform::Window& window) { placed_[window.pid].insert(window.id); }

bool RuleEngine::alreadyPlaced(const platform::Window& window) const {
    const auto found = placed_.find(window.pid);
    return found != placed_.end() && found->second.contains(window.id);
}

} // namespace tessadex
