#pragma once
// The thin layer over the software-update component: starting it, checks asked for
// by the user, and its two automatic-update settings.

#include "platform/updates.h"
#include "platform/workspace.h"

#include <memory>

namespace tessadex {

class Updates {
public:
    Updates(platform::UpdateComponent& component, platform::Workspace& workspace)
        : component_(component), workspace_(workspace) {}

    // Creates the component's controller with its updater running; once.
    void start();
    // Brings this program to the front, then asks for a check when started.
    void checkNow();
    // The component's settings: false while not started, and writes before then are lost.
    bool automaticChecks() const;
    void setAutomaticChecks(bool on);
    bool automaticDownloads() const;
    void setAutomaticDownloads(bool on);

private:
    platform::UpdateComponent& component_;
    platform::Workspace& workspace_;
    std::unique_ptr<platform::UpdaterController> controller_;
};

} // namespace tessadex
