#include "drag/zone_overlay.h"

namespace tessadex {

ZoneOverlay::ZoneOverlay(platform::PanelService& panels) : panels_(panels) {}

void ZoneOverlay::show(const platform::Screen& screen, const ZoneLayout& layout, const ZoneTarget& target, double gap) {
    if (!overlay_) overlay_ = panels_.createOverlay();
    const Point offset = screen.frame.origin();
    const auto local = [&](const Rect& normalized) {
        const Rect frame = Geometry::frame(normalized, screen, gap);
        return Rect{frame.x - offset.x, frame.y - offset.y, frame.width, frame.height};
    };
    ZoneOverlayView next;
    for (const auto& zone : layout.zones) next.zones.push_back(local(zone.rect));
    next.highlight = local(target.rect);
    next.highlighted = {target.indices.begin(), target.indices.end()};

    // Every mouse movement of a drag lands here: draw only when what shows changes.
    if (next != view_) {
        view_ = std::move(next);
        drawing_ = view_.draw(Rect{0, 0, screen.frame.w(), screen.frame.h()}, panels_);
    } else if (shownOn_ == screen.frame) {
        return;
    }
    // Over the whole display, so the dimming covers all of it.
    overlay_->show(screen, drawing_);
    shownOn_ = screen.frame;
}

void ZoneOverlay::hide() {
    if (overlay_) overlay_->hide();
    shownOn_.reset();
}

} // namespace tessadex
