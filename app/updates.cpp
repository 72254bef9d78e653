#include "app/updates.h"

#include "platform/platform.h"

#include <cstdint>
#include <memory>

namespace tessadex::Updates {

namespace {

struct State {
    std::uint64_t installation = 0; // the platform installation that made the controller
    std::unique_ptr<platform::UpdaterController> controller;
};

// The state of the installed platform: a controller made under an earlier
// installation is dropped, so a new platform starts without one.
State& state() {
    static State current;
    if (current.installation != platform::installation()) {
        current.controller.reset();
        current.installation = platform::installation();
    }
    return current;
}

} // namespace

void start() {
    State& s = state();
    if (!s.controller) s.controller = platform::current().updates.createStandardController(true);
}

void checkNow() {
    platform::current().workspace.activateIgnoringOtherApps();
    if (auto* controller = state().controller.get()) controller->checkForUpdates();
}

bool automaticChecks() {
    const auto* controller = state().controller.get();
    return controller && controller->automaticallyChecksForUpdates();
}

void setAutomaticChecks(bool on) {
    if (auto* controller = state().controller.get()) controller->setAutomaticallyChecksForUpdates(on);
}

bool automaticDownloads() {
    const auto* controller = state().controller.get();
    return controller && controller->automaticallyDownloadsUpdates();
}

void setAutomaticDownloads(bool on) {
    if (auto* controller = state().controller.get()) controller->setAutomaticallyDownloadsUpdates(on);
}

} // namespace tessadex::Updates
