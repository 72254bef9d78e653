#pragma once
// What Tessadex does not do yet on a Wayland desktop: placing its mirror window and
// capturing a zone. Each service here does nothing and says so where it is asked: the
// mirror window shows nothing, a capture never starts.

#include "platform/capture.h"
#include "platform/main_queue.h"
#include "platform/panels.h"

#include <functional>
#include <string>
#include <utility>

namespace tessadex::wayland {

// The share's mirror window is not placed on this desktop yet; as a zone cannot be
// shared here, it is never shown. It tells its closing as a window does.
class MirrorWindowNotYetAvailable : public platform::MirrorWindow {
public:
    void setTitle(const std::string&) override {}
    void setContentAspectRatio(const Size&) override {}
    Rect frameRectForContentRect(const Rect& contentRect) const override { return contentRect; }
    void setFrame(const Rect&) override {}
    void setContentView(platform::FrameView&) override {}
    void orderFrontRegardless() override {}
    void setWillClose(std::function<void()> handler) override { willClose_ = std::move(handler); }
    void close() override {
        if (auto handler = std::exchange(willClose_, nullptr)) handler();
    }

private:
    std::function<void()> willClose_;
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
