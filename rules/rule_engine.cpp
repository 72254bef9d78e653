#include "rules/rule_engine.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "diagnostics/debug.h"
#include "geometry/coords.h"
#include "geometry/geometry.h"
#include "windows/ax.h"

namespace tessadex {

namespace {
constexpr const char* windowCreatedNotification = "AXWindowCreated";
constexpr double newWindowDelay = 0.3;
// Applications open their first windows at different speeds: a few passes catch
// the slow ones without waiting long for the fast ones.
constexpr double launchPassDelays[] = {0.6, 1.5, 3.0};
constexpr double displayChangeDelay = 2.0;
} // namespace

RuleEngine::RuleEngine(platform::Platform& platform, ConfigStore& store, const AX& ax, const Displays& displays,
                       const Coords& coords)
    : platform_(platform), store_(store), ax_(ax), displays_(displays), coords_(coords) {}

RuleEngine::~RuleEngine() {
    // The other delayed tasks hold this engine weakly and do nothing once it is
    // gone; the observers are released with their map, the subscriptions with theirs.
    if (pendingDisplayChange_) pendingDisplayChange_->cancel();
}

void RuleEngine::start() {
    if (started_) return;
    started_ = true;
    subscriptions_.push_back(platform_.workspace.observeLaunch([this](const auto& app) { appLaunched(app); }));
    subscriptions_.push_back(platform_.workspace.observeTerminate([this](const auto& app) { appTerminated(app); }));
    subscriptions_.push_back(platform_.notifications.observe(tessadexConfigChanged, [this] { syncObservers(); }));
    subscriptions_.push_back(
        platform_.notifications.observe(platform::screenParametersChanged, [this] { displaysChanged(); }));
    syncObservers();
}

void RuleEngine::syncObservers() {
    if (!ax_.isTrusted(false)) return;
    std::set<std::string> wantedBundles;
    if (store_.config().applyRulesToNewWindows) {
        for (const auto& r : store_.config().rules)
            if (r.enabled) wantedBundles.insert(r.bundleID);
    }
    std::set<platform::Pid> wanted;
    for (const auto& app : platform_.workspace.runningApplications()) {
        if (!app.bundleIdentifier || !wantedBundles.contains(*app.bundleIdentifier)) continue;
        wanted.insert(app.processIdentifier);
        if (!observers_.contains(app.processIdentifier)) attach(app.processIdentifier);
    }
    std::vector<platform::Pid> unwanted;
    for (const auto& [pid, observer] : observers_)
        if (!wanted.contains(pid)) unwanted.push_back(pid);
    for (auto pid : unwanted) detach(pid);
}

void RuleEngine::arrangeAll() {
    if (!ax_.isTrusted(false)) return;
    std::vector<Placement> placements;
    for (const auto& app : platform_.workspace.runningApplications()) {
        if (!app.bundleIdentifier) continue;
        const auto found = rule(*app.bundleIdentifier);
        if (!found) continue;
        for (const auto& window : ax_.windows(app.processIdentifier))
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

bool RuleEngine::apply(const AppRule& rule, const platform::Element& window) {
    const auto frame = placement(rule, window);
    if (!frame) return false;
    ax_.setFrame(window, *frame);
    return true;
}

std::optional<Rect> RuleEngine::placement(const AppRule& rule, const platform::Element& window) const {
    if (!ax_.isStandardWindow(window)) return std::nullopt;
    const auto target = destination(rule);
    if (!target) return std::nullopt;
    const auto& [screen, layout] = *target;
    const auto index = rule.zoneNumber - 1;
    if (index < 0 || index >= static_cast<std::int64_t>(layout.zones.size())) return std::nullopt;
    return coords_.flip(
        Geometry::frame(layout.zones[static_cast<std::size_t>(index)].rect, screen, store_.config().gap));
}

void RuleEngine::place(const std::vector<Placement>& placements) {
    for (const auto& [window, frame] : placements) {
        ax_.setFrame(window, frame);
        markPlaced(window);
    }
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
    // The observer may not have been possible at launch; a failure here is silent
    // and does not keep the windows that already exist from being placed.
    if (!observers_.contains(pid)) addObserver(pid, false);
    std::vector<Placement> placements;
    for (const auto& window : ax_.windows(pid)) {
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
    if (!addObserver(pid, true)) return;
    // Windows open before watching began are the user's: only later ones are placed.
    for (const auto& window : ax_.windows(pid)) markPlaced(window);
}

bool RuleEngine::addObserver(platform::Pid pid, bool logFailures) {
    auto created = platform_.accessibility.createObserver(pid, ruleObserverCallback());
    if (created.error != 0 || !created.observer) {
        if (logFailures) Debug::log([&] { return "could not observe pid " + std::to_string(pid); });
        return false;
    }
    const int error =
        created.observer->addNotification(platform_.accessibility.applicationElement(pid), windowCreatedNotification);
    if (error != 0) {
        if (logFailures) {
            Debug::log([&] {
                return "window notifications unavailable for pid " + std::to_string(pid) + " (" +
                       std::to_string(error) + ")";
            });
        }
        return false;
    }
    created.observer->schedule();
    observers_[pid] = std::move(created.observer);
    return true;
}

void RuleEngine::detach(platform::Pid pid) {
    // Releasing the observer also takes it off the main queue.
    observers_.erase(pid);
    placed_.erase(pid);
}

std::function<void(const platform::Element&)> RuleEngine::ruleObserverCallback() {
    return [weak = weak()](const platform::Element& window) {
        if (auto engine = weak.lock()) engine->windowCreated(window);
    };
}

void RuleEngine::windowCreated(const platform::Element& window) {
    if (!store_.config().applyRulesToNewWindows || alreadyPlaced(window)) return;
    const auto app = platform_.workspace.runningApplication(ax_.pid(window));
    if (!app || !app->bundleIdentifier) return;
    const auto found = rule(*app->bundleIdentifier);
    if (!found) return;
    // Applications set a new window's final frame just after creating it: placing
    // it at once would be undone.
    platform_.mainQueue.postAfter(newWindowDelay, [weak = weak(), window, r = *found] {
        auto engine = weak.lock();
        if (!engine || engine->alreadyPlaced(window)) return;
        // A window that vanished in the meantime reads as no standard window and
        // is left alone.
        const auto frame = engine->placement(r, window);
        if (!frame) return;
        engine->place({{window, *frame}});
        Debug::log([&] { return "placed new " + r.appName + " window in zone " + std::to_string(r.zoneNumber); });
    });
}

void RuleEngine::markPlaced(const platform::Element& window) {
    placed_[ax_.pid(window)].insert(platform_.accessibility.hash(window));
}

bool RuleEngine::alreadyPlaced(const platform::Element& window) const {
    const auto found = placed_.find(ax_.pid(window));
    return found != placed_.end() && found->second.contains(platform_.accessibility.hash(window));
}

} // namespace tessadex
