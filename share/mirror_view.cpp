/*
 * Passes shared ownership of each surface to one platform view; clearing hands it a null surface.
 */
#include "share/mirror_view.h"

namespace tessadex {

MirrorView::MirrorView(platform::PanelService& panels) : view_(panels.createFrameView()) {}

void MirrorView::show(std::shared_ptr<const platform::FrameSurface> surface) { view_->setContents(std::move(surface)); }

void MirrorView::clear() { view_->setContents(nullptr); }

} // namespace tessadex
