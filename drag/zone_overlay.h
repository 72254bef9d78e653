#pragma once
// The zone overlay: one click-through panel over the display under the pointer
// while a window is dragged, showing that display's zones and the target.

#include "config/model.h"
#include "drag/zone_overlay_view.h"
#include "geometry/geometry.h"
#include "platform/displays.h"
#include "platform/panels.h"

#include <memory>
#include <optional>

namespace tessadex {

class ZoneOverlay {
public:
    explicit ZoneOverlay(platform::PanelService& panels);

    // Shows or refreshes the overlay on the display: every zone of the layout and
    // the target, framed with the gap the way a snap would place a window.
    void show(const platform::Screen& screen, const ZoneLayout& layout, const ZoneTarget& target, double gap);
    void hide();

private:
    platform::PanelService& panels_;
    std::unique_ptr<platform::Overlay> overlay_; // made by the first show, then kept
    ZoneOverlayView view_;
    platform::Drawing drawing_;   // of the view
    std::optional<Rect> shownOn_; // the display's frame while shown
};

} // namespace tessadex
