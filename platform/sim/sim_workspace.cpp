/*
 * Keeps the running applications in the order they were added and answers lookups with copies. A
 * launch or termination changes the list at once and posts its event to the main queue, so a query
 * made in between already sees the new list. The frontmost process is held apart, as an id that
 * need not be in the list.
 */
#include "platform/sim/sim_workspace.h"

#include <algorithm>

namespace tessadex::sim {

using platform::Pid;
using platform::RunningApplication;
using platform::Subscription;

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

Subscription SimWorkspace::observeLaunch(std::function<void(const RunningApplication&)> handler) {
    return launchObservers_.add(std::move(handler));
}

Subscription SimWorkspace::observeTerminate(std::function<void(const RunningApplication&)> handler) {
    return terminateObservers_.add(std::move(handler));
}

bool SimWorkspace::open(const std::string& location) {
    // Logged before the lookup, so failed attempts are kept too.
    openAttempts.push_back(location);
    return openable.contains(location);
}

void SimWorkspace::launch(RunningApplication app) {
    apps_.push_back(app);
    launchObservers_.post(queue_, app);
}

void SimWorkspace::terminate(Pid pid) {
    // The copy is taken before the erase because the event must still describe the application. An
    // unknown process ends here, leaving `frontmost` alone.
    auto app = runningApplication(pid);
    if (!app) return;
    std::erase_if(apps_, [pid](const RunningApplication& a) { return a.processIdentifier == pid; });
    // Otherwise `frontmostApplication` would go on reporting the ended process by its bare id.
    if (frontmost == pid) frontmost.reset();
    terminateObservers_.post(queue_, *app);
}

} // namespace tessadex::sim
