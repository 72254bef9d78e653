#pragma once
// Drag to snap: while the left button drags another application's window with the
// drag modifier held, the zone overlay shows the zone or span of zones under the
// pointer; releasing the button with the modifier still held moves the window
// there a moment later. The mouse is only watched, never intercepted: the other
// application performs the drag, and the frame is corrected after the drop.

#include "config/model.h"
#include "drag/zone_overlay.h"
#include "geometry/geometry.h"
#include "platform/accessibility.h"
#include "platform/displays.h"
#include "platform/input.h"
#include "platform/platform.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessadex {

class AX;
class ConfigStore;
class Coords;
class Displays;

class DragSnapper {
public:
    // Width and height each changing by less than this count as unchanged.
    static constexpr double sizeTolerance = 1;
    // The window moves once its top-left corner has travelled more than this
    // (horizontal plus vertical distance).
    static constexpr double moveThreshold = 2;
    // Between the release and the frame write, so the application's own drop lands first.
    static constexpr double snapDelay = 0.05;

    DragSnapper(platform::Platform& platform, ConfigStore& store, const AX& ax, const Displays& displays,
                const Coords& coords);
    DragSnapper(const DragSnapper&) = delete;
    DragSnapper& operator=(const DragSnapper&) = delete;

    // Installs the global mouse monitors; later calls do nothing.
    void start();

private:
    void down();
    void update();
    void up();
    void reset();
    void clearTarget();
    bool modifierHeld(const TessadexConfig& config) const;
    // Writes the message at most once per drag for each key.
    void logOnce(const std::string& key, const std::function<std::string()>& message);

    platform::Platform& platform_;
    ConfigStore& store_;
    const AX& ax_;
    const Displays& displays_;
    const Coords& coords_;
    // The monitors end with the snapper.
    std::vector<platform::Subscription> monitors_;
    ZoneOverlay overlay_;
    bool mouseIsDown_ = false;
    std::optional<platform::Element> window_;
    bool resolveTried_ = false;
    // Accessibility space. The frame the move is measured from: where the window was
    // resolved, or where it was once it took a new size.
    std::optional<Rect> originFrame_;
    std::optional<Rect> lastFrame_; // the latest reading, until the window moves
    bool moving_ = false;
    std::optional<platform::Screen> targetScreen_;
    std::optional<ZoneLayout> targetLayout_;
    std::optional<ZoneTarget> target_;
    std::set<std::string> loggedThisDrag_;
};

} // namespace tessadex
