#include "platform/wayland/not_yet_available.h"

#include <utility>

namespace tessadex::wayland {

namespace {

class NoStream : public platform::CaptureStream {
public:
    explicit NoStream(platform::MainQueue& queue) : queue_(queue) {}
    void stop(platform::CaptureCompletion done) override {
        if (done) queue_.post([done = std::move(done)] { done(std::nullopt); });
    }

private:
    platform::MainQueue& queue_;
};

class NoOverlay : public platform::Overlay {
public:
    void show(const platform::Screen&, platform::Drawing) override {}
    void hide() override {}
};

class NoBorder : public platform::Border {
public:
    void show(const Rect&, double, platform::Drawing) override {}
    void hide() override {}
};

class NoMirrorWindow : public platform::MirrorWindow {
public:
    void setTitle(const std::string&) override {}
    void setContentAspectRatio(const Size&) override {}
    Rect frameRectForContentRect(const Rect& contentRect) const override { return contentRect; }
    void setFrame(const Rect&) override {}
    void setContentView(platform::FrameView&) override {}
    void orderFrontRegardless() override {}
    void setWillClose(std::function<void()> handler) override { willClose_ = std::move(handler); }
    // Told as a window's closing is told, once.
    void close() override {
        if (auto handler = std::exchange(willClose_, nullptr)) handler();
    }

private:
    std::function<void()> willClose_;
};

} // namespace

std::unique_ptr<platform::Overlay> PanelsNotYetAvailable::createOverlay() { return std::make_unique<NoOverlay>(); }

std::unique_ptr<platform::Border> PanelsNotYetAvailable::createBorder() { return std::make_unique<NoBorder>(); }

std::unique_ptr<platform::MirrorWindow> PanelsNotYetAvailable::createMirrorWindow(const Rect&) {
    return std::make_unique<NoMirrorWindow>();
}

std::shared_ptr<platform::CaptureStream>
CaptureNotYetAvailable::stream(const platform::CaptureRequest&, std::function<void(const platform::CapturedFrame&)>,
                               platform::CaptureCompletion started,
                               std::function<void(const platform::CaptureError& error)>) {
    queue_.post([started = std::move(started)] {
        started(platform::CaptureError("sharing a zone is not available on KDE Plasma on Wayland yet"));
    });
    return std::make_shared<NoStream>(queue_);
}

} // namespace tessadex::wayland
