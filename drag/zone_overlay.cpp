#include "drag/zone_overlay.h"

namespace tessadex {

ZoneOverlay::ZoneOverlay(platform::PanelService& panels) : panels_(panels) {}

void ZoneOverlay::show(const platform::Screen& screen, const ZoneLayout& layout, const ZoneTarget& target, double gap) {
    if (!panel_) panel_ = panels_.createPanel();
    // The whole display, menu bar included, so the dimming covers all of it.
    if (panel_->frame() != screen.frame) panel_->setFrame(screen.frame);

    const Point offset = screen.frame.origin();
    const auto local = [&](const Rect& normalized) {
        const Rect frame = Geometry::frame(normalized, screen, gap);
        return Rect{frame.x - offset.x, frame.y - offset.y, frame.width, frame.height};
    };
    view_.zones.clear();
    for (const auto& zone : layout.zones) view_.zones.push_back(local(zone.rect));
    view_.highlight = local(target.rect);
    view_.highlighted = {target.indices.begin(), target.indices.end()};

    panel_->setDrawing(view_.draw(Rect{0, 0, screen.frame.w(), screen.frame.h()}, panels_));
    if (!panel_->isVisible()) panel_->orderFrontRegardless();
}

void ZoneOverlay::hide() {
    if (panel_) panel_->orderOut();
}

} // namespace tessadex
