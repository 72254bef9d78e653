#pragma once
// Running applications, the frontmost one, their launch and termination, opening
// locations, the window manager and the alert sound.

#include "platform/subscription.h"
#include "platform/windows.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::platform {

struct RunningApplication {
    std::optional<std::string> bundleIdentifier; // may be absent
    std::string localizedName;
    Pid processIdentifier = 0;
    bool operator==(const RunningApplication&) const = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    virtual std::optional<RunningApplication> runningApplication(Pid pid) const = 0;

    // Launch and terminate notifications, delivered on the main queue until the
    // subscription ends.
    virtual Subscription observeLaunch(std::function<void(const RunningApplication&)> handler) = 0;
    virtual Subscription observeTerminate(std::function<void(const RunningApplication&)> handler) = 0;

    // Opens a location (a URL or a file path); answers whether something opened it.
    virtual bool open(const std::string& location) = 0;
    // The name the running window manager gives itself; none when it gives none.
    virtual std::optional<std::string> windowManagerName() const = 0;
    // This program's own process: its windows are never moved, listed or captured.
    virtual Pid ownProcess() const = 0;
    virtual void beep() = 0;
    // Brings this program to the front, ignoring other applications.
    virtual void activateIgnoringOtherApps() = 0;
};

// Posted on the default notification centre when displays are added, removed or
// rearranged, or their visible frames change.
inline constexpr const char* screenParametersChanged = "tessadex.screenParametersChanged";

} // namespace tessadex::platform
