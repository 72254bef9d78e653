/*
 * Derives applications from the window model, reading it afresh for each question and keeping no
 * list of its own. The constructor takes the one onOpenedOrClosed hook of KWinWindows; each
 * opening or closing then reaches openedOrClosed, which counts the process's other windows to tell
 * a launch or an end from an ordinary change. Subscribers hear of it through the main queue.
 */
#include "platform/wayland/kwin_workspace.h"

#include "platform/posix/open_location.h"

#include <unistd.h>

#include <algorithm>

namespace tessadex::wayland {

namespace {

platform::RunningApplication applicationOf(const KWinWindows::Known& known) {
    platform::RunningApplication app;
    app.processIdentifier = known.window.pid;
    // Without a name the identifier stays unset, while the display name is an empty string.
    if (!known.application.empty()) app.bundleIdentifier = known.application;
    app.localizedName = known.application;
    return app;
}

} // namespace

KWinWorkspace::KWinWorkspace(KWinWindows& windows, platform::MainQueue& queue, std::function<void()> activate)
    : windows_(windows), queue_(queue), activate_(std::move(activate)) {
    windows_.onOpenedOrClosed(
        [this](const KWinWindows::Known& window, bool opened) { openedOrClosed(window, opened); });
}

std::vector<platform::RunningApplication> KWinWorkspace::runningApplications() const {
    std::vector<platform::RunningApplication> apps;
    for (const auto* known : windows_.all()) {
        if (known->window.pid == 0) continue;
        // The first opened window names its process: windows of pids 7, 0, 7, 9 give one entry for
        // 7 and one for 9.
        const bool listed = std::any_of(apps.begin(), apps.end(), [&](const platform::RunningApplication& app) {
            return app.processIdentifier == known->window.pid;
        });
        if (!listed) apps.push_back(applicationOf(*known));
    }
    return apps;
}

std::optional<platform::RunningApplication> KWinWorkspace::frontmostApplication() const {
    const auto active = windows_.focused();
    if (!active || active->pid == 0) return std::nullopt;
    // Looked up by pid, so the name comes from the process's first opened window, not necessarily
    // the active one.
    return runningApplication(active->pid);
}

std::optional<platform::RunningApplication> KWinWorkspace::runningApplication(platform::Pid pid) const {
    for (auto& app : runningApplications())
        if (app.processIdentifier == pid) return app;
    return std::nullopt;
}

platform::Subscription KWinWorkspace::observeLaunch(std::function<void(const platform::RunningApplication&)> handler) {
    return launchObservers_.add(std::move(handler));
}

platform::Subscription
KWinWorkspace::observeTerminate(std::function<void(const platform::RunningApplication&)> handler) {
    return terminateObservers_.add(std::move(handler));
}

void KWinWorkspace::openedOrClosed(const KWinWindows::Known& window, bool opened) {
    const platform::Pid pid = window.window.pid;
    if (pid == 0) return;
    // Told while the window is still listed when it closes, and already when it opens.
    const auto all = windows_.all();
    // The window itself is left out by id, so one count serves both cases. With two windows of pid
    // 7, closing the first counts one other and stays silent; closing the second counts none and
    // posts the termination.
    const auto others = std::count_if(all.begin(), all.end(), [&](const KWinWindows::Known* known) {
        return known->window.pid == pid && known->window.id != window.window.id;
    });
    if (others > 0) return;
    (opened ? launchObservers_ : terminateObservers_).post(queue_, applicationOf(window));
}

bool KWinWorkspace::open(const std::string& location) { return platform::openLocation(location, queue_); }

platform::Pid KWinWorkspace::ownProcess() const { return ::getpid(); }

} // namespace tessadex::wayland
