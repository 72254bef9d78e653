#pragma once
// What Tessadex does not do yet on a Wayland desktop: placing its own windows over
// other windows and capturing a zone. Each service here does nothing and says so
// where it is asked: the overlay, border and mirror window show nothing, a capture
// never starts.

#include "platform/capture.h"
#include "platform/main_queue.h"
#include "platform/panels.h"
#include "platform/qt/panels.h"

namespace tessadex::wayland {

// Our own windows over other windows are not placed on this desktop yet: the drag
// overlay and the share's border and mirror window are never shown. Text is measured
// and pictures are viewed as Qt draws them.
class PanelsNotYetAvailable : public platform::PanelService {
public:
    Size measure(const std::string& text, const platform::Font& font) const override { return qt_.measure(text, font); }
    std::unique_ptr<platform::Overlay> createOverlay() override;
    std::unique_ptr<platform::Border> createBorder() override;
    std::unique_ptr<platform::MirrorWindow> createMirrorWindow(const Rect& contentRect) override;
    std::unique_ptr<platform::FrameView> createFrameView() override { return qt_.createFrameView(); }

private:
    qt::QtPanels qt_;
};

// Sharing a zone is not available on this desktop yet: every capture fails to start,
// with that reason for the user.
class CaptureNotYetAvailable : public platform::CaptureService {
public:
    explicit CaptureNotYetAvailable(platform::MainQueue& queue) : queue_(queue) {}
    std::shared_ptr<platform::CaptureStream>
    stream(const platform::CaptureRequest& request, std::function<void(const platform::CapturedFrame&)> frames,
           platform::CaptureCompletion started,
           std::function<void(const platform::CaptureError& error)> stopped) override;

private:
    platform::MainQueue& queue_;
};

} // namespace tessadex::wayland
