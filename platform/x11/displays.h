#pragma once
// The displays: RandR 1.5 monitors, the primary first, in root coordinates. A monitor's visible frame is the monitor
// without the space that top-level windows reserve on it (_NET_WM_STRUT_PARTIAL),
// and without what the window manager's work area (_NET_WORKAREA) keeps beyond
// those: panels of its own that set no strut (icewm's taskbar, fluxbox's toolbar).
// Changes of the monitors, of the root window, of dock struts and of the work area
// are announced as screenParametersChanged on the notification centre.

#include "platform/displays.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "platform/workspace.h"
#include "platform/x11/client_list.h"
#include "platform/x11/edid.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::x11 {

// A monitor as RandR reports it, in root coordinates.
struct Monitor {
    std::string name; // the RandR monitor name
    Rect frame;
    bool primary = false;
    std::optional<std::uint32_t> output; // the first output showing it; none for a virtual monitor
    std::string connector;               // that output's name ("eDP-1", "HDMI-2", …)
    std::optional<Edid> edid;
    std::uint32_t nameAtom = 0; // the atom of the name
};

// Space a dock reserves along the root window's edges (the twelve values of
// _NET_WM_STRUT_PARTIAL, in root coordinates).
struct Strut {
    double left = 0, right = 0, top = 0, bottom = 0;
    double leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    double topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;
};

// The displays the system sees: the primary monitor (else the first) first, identity from the EDID and the connector.
// The work area, in root coordinates, narrows every visible frame at an edge of the root where it keeps more than the
// struts reserve there.
std::vector<platform::Screen> layoutScreens(std::vector<Monitor> monitors, const std::vector<Strut>& struts,
                                            double rootWidth, double rootHeight,
                                            const std::optional<Rect>& workArea = std::nullopt);
// A strut from _NET_WM_STRUT_PARTIAL (12 values) or the older _NET_WM_STRUT (4 values).
std::optional<Strut> strutFrom(const std::vector<std::uint32_t>& values, double rootWidth, double rootHeight);
bool sameScreens(const std::vector<platform::Screen>& a, const std::vector<platform::Screen>& b);

class Displays : public platform::DisplayService {
public:
    Displays(Connection& connection, Properties& properties, ClientList& clients, platform::MainQueue& queue,
             platform::NotificationCenter& notifications);

    std::vector<platform::Screen> screens() const override;

private:
    void handle(const xcb_generic_event_t& event);
    std::optional<Rect> readWorkArea() const;
    void invalidate();
    void announceIfChanged();
    void refresh() const;
    std::vector<Monitor> readMonitors(const Size& rootSize) const;
    std::vector<Strut> readStruts(const Size& rootSize) const;

    Connection& connection_;
    Properties& properties_;
    ClientList& clients_;
    platform::MainQueue& queue_;
    platform::NotificationCenter& notifications_;
    std::uint8_t randrEventBase_ = 0;
    bool hasMonitors_ = false; // RandR 1.5

    // Read lazily after a change; the announced list is what observers last heard of.
    mutable bool dirty_ = true;
    mutable std::vector<platform::Screen> screens_;
    std::vector<platform::Screen> announced_;
    bool announcementPending_ = false;
    // The comparison after a burst of changes is this service's own work, queued
    // whether anyone observes or not: it must not reach Displays that are gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tessadex::x11
