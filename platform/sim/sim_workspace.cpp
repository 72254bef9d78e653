#include "platform/sim/sim_workspace.h"

#include <algorithm>

namespace tessadex::sim {

using platform::Pid;
using platform::RunningApplication;
using platform::WorkspaceToken;

std::optional<RunningApplication> SimWorkspace::frontmostApplication() const {
    if (!frontmost) return std::nullopt;
    if (auto app = runningApplication(*frontmost)) return app;
    RunningApplication bare;
    bare.processIdentifier = *frontmost;
    return bare;
}

std::optional<RunningApplication> SimWorkspace::runningApplication(Pid pid) const {
    auto found = std::find_if(apps_.begin(), apps_.end(),
                              [pid](const RunningApplication& app) { return app.processIdentifier == pid; });
    if (found == apps_.end()) return std::nullopt;
    return *found;
}

WorkspaceToken SimWorkspace::observeLaunch(std::function<void(const RunningApplication&)> handler) {
    launchObservers_.emplace(next_, std::move(handler));
    return next_++;
}

WorkspaceToken SimWorkspace::observeTerminate(std::function<void(const RunningApplication&)> handler) {
    terminateObservers_.emplace(next_, std::move(handler));
    return next_++;
}

void SimWorkspace::removeObserver(WorkspaceToken token) {
    launchObservers_.erase(token);
    terminateObservers_.erase(token);
}

bool SimWorkspace::open(const std::string& location) {
    openAttempts.push_back(location);
    return openable.contains(location);
}

void SimWorkspace::launch(RunningApplication app) {
    apps_.push_back(app);
    postToObservers(launchObservers_, std::move(app));
}

void SimWorkspace::terminate(Pid pid) {
    auto app = runningApplication(pid);
    if (!app) return;
    std::erase_if(apps_, [pid](const RunningApplication& a) { return a.processIdentifier == pid; });
    if (frontmost == pid) frontmost.reset();
    postToObservers(terminateObservers_, std::move(*app));
}

void SimWorkspace::postToObservers(const std::map<WorkspaceToken, Handler>& observers, RunningApplication app) {
    std::vector<WorkspaceToken> tokens;
    for (const auto& entry : observers) tokens.push_back(entry.first);
    queue_.post([this, &observers, tokens = std::move(tokens), app = std::move(app)] {
        for (WorkspaceToken token : tokens) {
            auto found = observers.find(token);
            // A copy: the handler may remove its own registration.
            if (found != observers.end()) Handler(found->second)(app);
        }
    });
}

} // namespace tessadex::sim
