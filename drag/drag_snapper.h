#pragma once
// Drag to snap: while the left button drags another application's window with the
// drag modifier held, the zone overlay shows the zone or span of zones under the
// pointer; releasing the button with the modifier still held moves the window
// there a moment later. The mouse is only watched, never intercepted: the other
// application performs the drag, and the frame is corrected after the drop.

#include "config/model.h"
#include "drag/drag_decision.h"
#include "drag/zone_overlay.h"
#include "platform/input.h"
#include "platform/platform.h"

#include <functional>
#include <set>
#include <string>

namespace tessadex {

class ConfigStore;
class Displays;
class Windows;

class DragSnapper {
public:
    // Between the release and the frame write, so the application's own drop lands first.
    static constexpr double snapDelay = 0.05;

    DragSnapper(platform::Platform& platform, ConfigStore& store, const Windows& windows, const Displays& displays);
    DragSnapper(const DragSnapper&) = delete;
    DragSnapper& operator=(const DragSnapper&) = delete;

    // Starts watching the pointer; later calls do nothing.
    void start();

private:
    void handle(const platform::PointerEvent& event);
    void down(Point pointer);
    void update(const platform::PointerEvent& event);
    void up(const platform::PointerEvent& event);
    // Reads what the decision needs at this event, and no more.
    drag::Observation observe(const TessadexConfig& config, const platform::PointerEvent& event) const;
    drag::Lookup lookUpWindow(const Point& pointer) const;
    void applyOverlay(const drag::OverlayAction& action, double gap);
    // The diagnostic for one note of a decision, taken at this event.
    void log(drag::Note note, const drag::Observation& seen, const TessadexConfig& config,
             const platform::PointerEvent& event);
    static bool modifierHeld(const TessadexConfig& config, const platform::PointerEvent& event);
    // Writes the message at most once per drag for each key.
    void logOnce(const std::string& key, const std::function<std::string()>& message);

    platform::Platform& platform_;
    ConfigStore& store_;
    const Windows& windows_;
    const Displays& displays_;
    // The watch ends with the snapper.
    platform::Subscription watch_;
    ZoneOverlay overlay_;
    drag::Phase phase_;
    std::set<std::string> loggedThisDrag_;
};

} // namespace tessadex
