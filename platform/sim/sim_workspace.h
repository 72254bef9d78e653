#pragma once
// Simulated workspace: running applications, the frontmost one, launches and
// terminations, locations it can open, the system version, beeps and activations.

#include "platform/main_queue.h"
#include "platform/workspace.h"

#include <set>
#include <string>
#include <vector>

namespace tessadex::sim {

class SimWorkspace : public platform::Workspace {
public:
    explicit SimWorkspace(platform::MainQueue& queue) : queue_(queue) {}

    std::vector<platform::RunningApplication> runningApplications() const override { return apps_; }
    std::optional<platform::RunningApplication> frontmostApplication() const override;
    std::optional<platform::RunningApplication> runningApplication(platform::Pid pid) const override;
    platform::Subscription observeLaunch(std::function<void(const platform::RunningApplication&)> handler) override;
    platform::Subscription observeTerminate(std::function<void(const platform::RunningApplication&)> handler) override;
    bool open(const std::string& location) override;
    std::optional<std::string> windowManagerName() const override { return windowManager; }
    platform::Pid ownProcess() const override { return ownPid; }
    void beep() override { ++beeps; }
    void activateIgnoringOtherApps() override { ++activations; }

    // Adds a running application and posts its launch notification on the main queue.
    void launch(platform::RunningApplication app);
    // Removes it and posts its terminate notification on the main queue.
    void terminate(platform::Pid pid);
    // Adds an application that was running before anyone watched (no notification).
    void addRunning(platform::RunningApplication app) { apps_.push_back(std::move(app)); }
    // The frontmost process; one missing from the running list is reported with
    // only its process id.
    std::optional<platform::Pid> frontmost;

    std::set<std::string> openable; // locations that open; others fail
    std::vector<std::string> openAttempts;
    std::optional<std::string> windowManager;
    platform::Pid ownPid = 4242; // this program's process
    int beeps = 0;
    int activations = 0;

private:
    platform::MainQueue& queue_;
    std::vector<platform::RunningApplication> apps_;
    platform::Subscribers<const platform::RunningApplication&> launchObservers_;
    platform::Subscribers<const platform::RunningApplication&> terminateObservers_;
};

} // namespace tessadex::sim
