#pragma once
// App rules at work: each new window of a running application with an enabled rule
// is placed once into the rule's zone, the first windows of a ruled application are
// placed shortly after it launches, and every ruled window is arranged on demand
// and after the displays change.

#include "config/model.h"
#include "platform/accessibility.h"
#include "platform/displays.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "platform/platform.h"
#include "platform/workspace.h"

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

class AX;
class ConfigStore;
class Coords;
class Displays;

class RuleEngine {
public:
    RuleEngine(platform::Platform& platform, ConfigStore& store, const AX& ax, const Displays& displays,
               const Coords& coords);
    ~RuleEngine();
    RuleEngine(const RuleEngine&) = delete;
    RuleEngine& operator=(const RuleEngine&) = delete;

    // Registers for launches, terminations, configuration and display changes and
    // synchronises the observers. Later calls do nothing.
    void start();
    // Observes exactly the running applications that have an enabled rule (none
    // while rules are not applied to new windows).
    void syncObservers();
    // Moves every standard window of every ruled running application into its zone.
    void arrangeAll();

    // The first enabled rule for the bundle identifier, in list order.
    std::optional<AppRule> rule(const std::string& bundleID) const;
    // The display and layout the rule places into; none when there is no such
    // display or its layout has no zones.
    std::optional<std::pair<platform::Screen, ZoneLayout>> destination(const AppRule& rule) const;
    // Places one window by the rule now, whether or not it was placed before; true
    // when its frame was set.
    bool apply(const AppRule& rule, const platform::Element& window);

private:
    // A window and the frame it goes to, in accessibility space.
    struct Placement {
        platform::Element window;
        Rect frame;
    };
    // Where the rule puts the window; none when it is no standard window or the rule
    // has no zone for it.
    std::optional<Rect> placement(const AppRule& rule, const platform::Element& window) const;
    // Sets each window's frame and counts it as placed: what a pass decided, applied
    // in one place.
    void place(const std::vector<Placement>& placements);
    void appLaunched(const platform::RunningApplication& app);
    void appTerminated(const platform::RunningApplication& app);
    void displaysChanged();
    void attach(platform::Pid pid);
    void windowCreated(const platform::Element& window);
    void markPlaced(const platform::Element& window);
    bool alreadyPlaced(const platform::Element& window) const;

    // Observes new windows of the process; false when the observer could not be
    // created or registered, which is logged only when `logFailures` is set.
    bool addObserver(platform::Pid pid, bool logFailures);
    // Stops watching the process and forgets its placed windows.
    void detach(platform::Pid pid);
    void launchPass(const AppRule& rule, platform::Pid pid);
    // What every observer calls for a new window: windowCreated on this engine, as
    // long as it exists.
    std::function<void(const platform::Element&)> ruleObserverCallback();
    // Handlers installed with the platform hold this, so they do nothing once the
    // engine is gone.
    std::weak_ptr<RuleEngine> weak() const { return self_; }

    platform::Platform& platform_;
    ConfigStore& store_;
    const AX& ax_;
    const Displays& displays_;
    const Coords& coords_;

    std::map<platform::Pid, std::unique_ptr<platform::WindowObserver>> observers_;
    std::map<platform::Pid, std::set<std::uint64_t>> placed_;
    std::vector<platform::Subscription> subscriptions_;
    platform::TaskHandle pendingDisplayChange_;
    bool started_ = false;

    // A non-owning handle of this engine: handlers hold it weakly and see it
    // expire when the engine is destroyed.
    std::shared_ptr<RuleEngine> self_{this, [](RuleEngine*) {}};
};

} // namespace tessadex
