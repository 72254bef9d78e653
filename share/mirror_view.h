#pragma once
// The mirror window's content: the latest complete captured picture, scaled to fit
// with its aspect ratio kept, on black. One view serves every mirror window.

#include "platform/capture.h"
#include "platform/panels.h"

#include <memory>

namespace tessadex {

class MirrorView {
public:
    explicit MirrorView(platform::PanelService& panels);

    // The picture itself becomes the contents: no copy per frame.
    void show(std::shared_ptr<const platform::FrameSurface> surface);
    // Back to plain black.
    void clear();
    platform::FrameView& view() { return *view_; }

private:
    std::unique_ptr<platform::FrameView> view_;
};

} // namespace tessadex
