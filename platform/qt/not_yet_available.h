#pragma once
// Services of the facade that the real desktop does not offer yet: global mouse
// monitors, panels and windows, and screen capture. Each answers the way the
// platform answers when the service is missing or refused, and says so in the
// diagnostics, so nothing pretends to work: monitors never fire, panels show
// nothing, capture is not permitted.

#include "platform/capture.h"
#include "platform/input.h"
#include "platform/panels.h"

namespace tessadex::qt {

class NoMouseMonitors : public platform::InputService {
  public:
    platform::MonitorToken addGlobalMonitor(platform::MouseEvent event,
                                            std::function<void()> handler) override;
    std::uint64_t modifierFlags() const override { return 0; }
    Point mouseLocation() const override { return {}; }

  private:
    platform::MonitorToken next_ = 1;
};

class NoPanels : public platform::PanelService {
  public:
    Size measure(const std::string &text, const platform::Font &font) const override;
    std::unique_ptr<platform::Panel> createPanel() override;
    std::unique_ptr<platform::Window> createWindow(const Rect &contentRect) override;
    std::unique_ptr<platform::FrameView> createFrameView() override;
};

class NoCapture : public platform::CaptureService {
  public:
    bool preflightScreenCaptureAccess() override { return false; }
    bool requestScreenCaptureAccess() override { return false; }
    double backingScaleFactor(const platform::Screen &) const override { return 1; }
    platform::Pid processIdentifier() const override;
    void getShareableContent(
        bool excludingDesktopWindows, bool onScreenWindowsOnly,
        std::function<void(const std::variant<platform::ShareableContent, platform::CaptureError> &result)>
            completion) override;
    std::shared_ptr<platform::CaptureStream>
    createStream(const platform::ContentFilter &filter, const platform::StreamConfiguration &configuration,
                 std::function<void(const platform::CaptureError &error)> didStop) override;
};

} // namespace tessadex::qt
