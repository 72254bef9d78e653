/*
 * Settings and counters live in one State inside the component, and each controller works on it by
 * reference. A setting changed through one controller is therefore seen by the others and outlasts
 * the controller that changed it.
 */
#pragma once
// Simulated update component: records controller creation and checks, keeps the
// two automatic settings.

#include "platform/updates.h"

namespace tessadex::sim {

class SimUpdates : public platform::UpdateComponent {
public:
    struct State {
        int controllersCreated = 0;
        bool startedUpdater = false;
        int checks = 0;
        bool automaticChecks = true;
        bool automaticDownloads = false;
    };

    std::unique_ptr<platform::UpdaterController> createStandardController(bool startingUpdater) override {
        ++state.controllersCreated;
        // Holds the argument of the latest creation only, whereas the counter above adds up.
        state.startedUpdater = startingUpdater;
        return std::make_unique<Controller>(state);
    }

    // Open to the test, which can preset the settings or read the counts without a controller.
    State state;

private:
    class Controller : public platform::UpdaterController {
    public:
        explicit Controller(State& s) : s_(s) {}
        void checkForUpdates() override { ++s_.checks; }
        bool automaticallyChecksForUpdates() const override { return s_.automaticChecks; }
        void setAutomaticallyChecksForUpdates(bool on) override { s_.automaticChecks = on; }
        bool automaticallyDownloadsUpdates() const override { return s_.automaticDownloads; }
        void setAutomaticallyDownloadsUpdates(bool on) override { s_.automaticDownloads = on; }

    private:
        // Refers into the component, which must outlive its controllers.
        State& s_;
    };
};

} // namespace tessadex::sim
