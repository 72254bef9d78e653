#pragma once
// App rules at work: each new window of a running application with an enabled rule
// is placed once into the rule's zone, the first windows of a ruled application are
// placed shortly after it launches, and every ruled window is arranged on demand
// and after the displays change.

#include "config/model.h"
#include "platform/displays.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "platform/platform.h"
#include "platform/windows.h"
#include "platform/workspace.h"
#include "windows/windows.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessadex {

class ConfigStore;
class Displays;

class RuleEngine {
public:
    RuleEngine(platform::Platform& platform, ConfigStore& store, const Windows& windows, const Displays& displays);
    ~RuleEngine();
    RuleEngine(const RuleEngine&) = delete;
    RuleEngine& operator=(const RuleEngine&) = delete;

    // Registers for launches, terminations, new windows, configuration and display
    // changes and synchronises the watched applications. Later calls do nothing.
    void start();
    // Watches exactly the running applications that have an enabled rule (none while
    // rules are not applied to new windows) for new windows.
    void syncWatched();
    // Moves every standard window of every ruled running application into its zone.
    void arrangeAll();

    // The first enabled rule for the bundle identifier, in list order.
    std::optional<AppRule> rule(const std::string& bundleID) const;
    // The display and layout the rule places into; none when there is no such
    // display or its layout has no zones.
    std::optional<std::pair<platform::Screen, ZoneLayout>> destination(const AppRule& rule) const;
    // Places one window by the rule now, whether or not it was placed before; true
    // when a frame was asked for it (it is open and the rule has a zone for it).
    bool apply(const AppRule& rule, const platform::Window& window);

private:
    // Where the rule puts the window; none when it is no standard window or the rule
    // has no zone for it.
    std::optional<Rect> placement(const AppRule& rule, const platform::Window& window) const;
    // Sets each window's frame and counts it as placed: what a pass decided, applied
    // in one place.
    void place(const std::vector<WindowMove>& placements);
    void appLaunched(const platform::RunningApplication& app);
    void appTerminated(const platform::RunningApplication& app);
    void displaysChanged();
    // Watches the process for new windows; those open already are the user's.
    void attach(platform::Pid pid);
    void windowCreated(const platform::Window& window);
    void markPlaced(const platform::Window& window);
    bool alreadyPlaced(const platform::Window& window) const;
    // Stops watching the process and forgets its placed windows.
    void detach(platform::Pid pid);
    void launchPass(const AppRule& rule, platform::Pid pid);
    // Handlers installed with the platform hold this, so they do nothing once the
    // engine is gone.
    std::weak_ptr<RuleEngine> weak() const { return self_; }

    platform::Platform& platform_;
    ConfigStore& store_;
    const Windows& windows_;
    const Displays& displays_;

    std::set<platform::Pid> watched_;
    std::map<platform::Pid, std::set<platform::WindowId>> placed_;
    std::vector<platform::Subscription> subscriptions_;
    platform::TaskHandle pendingDisplayChange_;
    bool started_ = false;

    // A non-owning handle of this engine: handlers hold it weakly and see it
    // expire when the engine is destroyed.
    std::shared_ptr<RuleEngine> self_{this, [](RuleEngine*) {}};
};

} // namespace tessadex
