#pragma once
// The facade: everything the system asks of the desktop. A backend (the simulated
// desktop or the real one) fills one Platform; the composition root hands it, or the
// services in it, to each object that uses them.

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
#include "platform/windows.h"
#include "platform/workspace.h"

namespace tessadex::platform {

struct Platform {
    DisplayService& displays;
    MainQueue& mainQueue;
    NotificationCenter& notifications;
    FileService& files;
    PreferencesService& preferences;
    Clock& clock;
    WindowService& windows;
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

} // namespace tessadex::platform
