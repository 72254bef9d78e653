#pragma once
// The thin layer over the software-update component: starting it, checks asked for
// by the user, and its two automatic-update settings.
//
// The controller belongs to the platform that was installed when `start()` ran: a
// newly installed platform (each test's simulated desktop) starts without one.

namespace tessadex::Updates {

// Creates the component's controller with its updater running; once per platform.
void start();
// Brings this program to the front, then asks for a check when started.
void checkNow();
// The component's settings: false while not started, and writes before then are lost.
bool automaticChecks();
void setAutomaticChecks(bool on);
bool automaticDownloads();
void setAutomaticDownloads(bool on);

} // namespace tessadex::Updates
