#pragma once
// The facade: everything the system asks of the desktop. A backend (the simulated
// desktop or the real one) fills one Platform and installs it as the current one;
// shared instances and the static namespaces reach the desktop through it.

#include "platform/accessibility.h"
#include "platform/alerts.h"
#include "platform/application_shell.h"
#include "platform/capture.h"
#include "platform/clock.h"
#include "platform/displays.h"
#include "platform/files.h"
#include "platform/hotkeys.h"
#include "platform/input.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "platform/panels.h"
#include "platform/preferences.h"
#include "platform/status_item.h"
#include "platform/updates.h"
#include "platform/workspace.h"

#include <cstdint>

namespace tessadex::platform {

struct Platform {
    DisplayService& displays;
    MainQueue& mainQueue;
    NotificationCenter& notifications;
    FileService& files;
    PreferencesService& preferences;
    Clock& clock;
    AccessibilityService& accessibility;
    Workspace& workspace;
    HotKeyService& hotkeys;
    UpdateComponent& updates;
    InputService& input;
    PanelService& panels;
    CaptureService& capture;
    AlertService& alerts;
    StatusItem& statusItem;
    ApplicationShell& shell;
};

// The installed platform. Using it before one is installed is a programming error.
Platform& current();
void install(Platform* platform);
// Counts installations (uninstalling included), so state kept for one platform can
// tell that another replaced it even when the new one sits at the same address.
std::uint64_t installation();

} // namespace tessadex::platform
