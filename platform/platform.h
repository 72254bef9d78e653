#pragma once
// The facade: everything the system asks of the desktop. A backend (the simulated
// desktop or the real one) fills one Platform and installs it as the current one;
// shared instances and the static namespaces reach the desktop through it.

#include "platform/clock.h"
#include "platform/displays.h"
#include "platform/files.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "platform/preferences.h"

namespace tessadex::platform {

struct Platform {
    DisplayService& displays;
    MainQueue& mainQueue;
    NotificationCenter& notifications;
    FileService& files;
    PreferencesService& preferences;
    Clock& clock;
};

// The installed platform. Using it before one is installed is a programming error.
Platform& current();
void install(Platform* platform);

} // namespace tessadex::platform
