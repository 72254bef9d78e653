/*
 * Passes the user's update requests and settings on to the controller that start() creates; before
 * that, the null checks make reads false and writes do nothing.
 */
#include "updates/updates.h"

namespace tessadex {

void Updates::start() {
    // A second call finds the controller set and leaves it in place.
    if (!controller_) controller_ = component_.createStandardController(true);
}

void Updates::checkNow() {
    workspace_.activateIgnoringOtherApps();
    if (controller_) controller_->checkForUpdates();
}

bool Updates::automaticChecks() const { return controller_ && controller_->automaticallyChecksForUpdates(); }

void Updates::setAutomaticChecks(bool on) {
    if (controller_) controller_->setAutomaticallyChecksForUpdates(on);
}

bool Updates::automaticDownloads() const { return controller_ && controller_->automaticallyDownloadsUpdates(); }

void Updates::setAutomaticDownloads(bool on) {
    if (controller_) controller_->setAutomaticallyDownloadsUpdates(on);
}

} // namespace tessadex
