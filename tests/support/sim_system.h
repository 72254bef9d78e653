#pragma once
// The simulated desktop with the system's views of it, wired as the program wires
// them: the coordinate flip, the display look-ups, the windows with their frame
// memory, the permission and the update component.

#include "config/displays.h"
#include "platform/sim/sim_desktop.h"
#include "updates/updates.h"
#include "windows/permission.h"
#include "windows/windows.h"

namespace tessadex::testing_support {

struct SimSystem {
    sim::SimDesktop desktop;
    Displays displays{desktop.displays};
    FrameMemory frameMemory{desktop.windows};
    Windows windows{desktop.windows, frameMemory};
    Permission permission{windows, desktop.workspace};
    Updates updates{desktop.updates, desktop.workspace};
};

} // namespace tessadex::testing_support
