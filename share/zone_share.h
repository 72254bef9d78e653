#pragma once
// Zone sharing: one zone of one display is captured continuously into the mirror
// window, which a video-call application can share like any window, while a red
// border marks the zone. The share follows the zone: it restarts when the zone's
// shape changes and ends when the zone or its display goes away.

#include "config/model.h"
#include "platform/capture.h"
#include "platform/displays.h"
#include "platform/panels.h"
#include "platform/platform.h"
#include "platform/subscription.h"
#include "share/mirror_view.h"
#include "share/share_border.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tessadex {

class ConfigStore;
class Displays;

// Posted after every successful start and every stop.
inline constexpr const char* tessadexShareChanged = "au.morvek.tessadex.shareChanged";

struct Session {
    std::string displayKey;
    std::int64_t zoneIndex = 0; // from 0
    bool operator==(const Session&) const = default;
};

// Output of a capture, in pixels.
struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

class ZoneShare {
public:
    static constexpr double maximumOutputWidth = 3840;
    static constexpr std::int64_t minimumOutputSide = 2;

    ZoneShare(platform::Platform& platform, ConfigStore& store, const Displays& displays);
    ~ZoneShare();
    ZoneShare(const ZoneShare&) = delete;
    ZoneShare& operator=(const ZoneShare&) = delete;

    bool isSharing() const { return session_.has_value(); }
    const std::optional<Session>& session() const { return session_; }

    // Stops when exactly that zone of that display is shared, else shares it.
    void toggle(std::int64_t zoneIndex, const platform::Screen& screen);
    // Shares the zone, replacing any running share.
    void start(std::int64_t zoneIndex, const platform::Screen& screen);
    // Ends the share, removes the mirror window and the border, and abandons a start
    // still under way; announces the change even when nothing was shared.
    void stop();

    // The capture's output for a zone of that size: at most 3840 pixels wide (the
    // height following), at least 2 pixels each way.
    static PixelSize outputSize(const Size& pixels);
    // An output no larger than `bounds` pixels, its shape kept: the mirror window's
    // content, which is what a call sends. A larger picture would only be scaled down
    // again at every frame.
    static PixelSize fittedOutput(const PixelSize& output, const Size& bounds);

private:
    // What the asynchronous part of a start works from, fixed when it is accepted.
    struct StartRequest {
        std::uint64_t attempt;
        PixelSize output;
        std::string displayKey;
        std::int64_t zoneIndex;
        Rect rect; // the zone's unit rectangle
        std::string displayName;
    };

    void finishStart(const StartRequest& request, std::shared_ptr<platform::CaptureStream> stream,
                     const std::optional<platform::CaptureError>& error);
    std::function<void(const platform::CapturedFrame&)> frameHandler();
    void streamDidStop(const platform::CaptureError& error);
    void mirrorWindowWillClose(const platform::MirrorWindow* window);
    void restartIfZoneMoved();
    // Answers the size of its content, in points.
    Size showMirrorWindow(double aspect, const std::string& title, const platform::Screen& avoiding,
                          const Rect& sharedFrame);
    static void stopStream(const std::shared_ptr<platform::CaptureStream>& stream);

    platform::Platform& platform_;
    ConfigStore& store_;
    const Displays& displays_;
    std::optional<Session> session_;
    std::shared_ptr<platform::CaptureStream> stream_;
    // Declared before the window so it outlives every window that shows it.
    MirrorView mirrorView_;
    std::unique_ptr<platform::MirrorWindow> mirrorWindow_;
    ShareBorder border_;
    std::optional<Rect> sharedRect_;
    bool starting_ = false;
    // Numbers the accepted starts; a stop moves it on too, so a start that completes
    // after a stop or a newer start sees that it is no longer wanted.
    std::uint64_t attempt_ = 0;
    // Capture completions, frames and the mirror window's closing arrive later, from
    // services that take no subscriptions; they must not reach a share that is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    platform::Subscription configObserver_;
    platform::Subscription screenObserver_;
};

} // namespace tessadex
