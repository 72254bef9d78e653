#include "share/zone_share.h"

#include "config/config_store.h"
#include "config/displays.h"
#include "diagnostics/debug.h"
#include "geometry/geometry.h"
#include "platform/workspace.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessadex {

ZoneShare::ZoneShare(platform::Platform& platform, ConfigStore& store, const Displays& displays)
    : platform_(platform), store_(store), displays_(displays), mirrorView_(platform.panels), border_(platform.panels) {
    configObserver_ = platform_.notifications.observe(tessadexConfigChanged, [this] { restartIfZoneMoved(); });
    screenObserver_ =
        platform_.notifications.observe(platform::screenParametersChanged, [this] { restartIfZoneMoved(); });
}

ZoneShare::~ZoneShare() = default;

void ZoneShare::toggle(std::int64_t zoneIndex, const platform::Screen& screen) {
    if (session_ && session_->displayKey == Displays::key(screen) && session_->zoneIndex == zoneIndex) {
        stop();
        return;
    }
    start(zoneIndex, screen);
}

void ZoneShare::start(std::int64_t zoneIndex, const platform::Screen& screen) {
    if (starting_) return;
    const auto layout = store_.layout(screen);
    if (!layout || zoneIndex < 0 || zoneIndex >= std::ssize(layout->zones)) {
        platform_.workspace.beep();
        return;
    }
    if (stream_) stopStream(std::exchange(stream_, nullptr));
    starting_ = true;

    // The whole zone, without the gap a window would keep.
    const Rect rect = layout->zones[static_cast<std::size_t>(zoneIndex)].rect;
    const Rect frame = Geometry::frame(rect, screen, 0);
    const double aspect = frame.w() / std::max(1.0, frame.h());
    const std::string number = std::to_string(zoneIndex + 1);
    // Both appear before the capture has started.
    const Size shown = showMirrorWindow(aspect, "Tessadex Share — Zone " + number, screen, frame);
    border_.show(frame, "Sharing zone " + number);

    const PixelSize output = fittedOutput(outputSize(frame.size()), shown);
    const StartRequest request{++attempt_, output, Displays::key(screen), zoneIndex, rect, screen.localizedName};
    const std::weak_ptr<bool> alive = alive_;
    // The stream is handed to the start's completion, which runs later, once it is made.
    auto made = std::make_shared<std::shared_ptr<platform::CaptureStream>>();
    *made = platform_.capture.stream(
        {frame, output.width, output.height, 30}, frameHandler(),
        [this, alive, request, made](const std::optional<platform::CaptureError>& error) {
            const auto stream = std::exchange(*made, nullptr);
            if (!alive.expired())
                finishStart(request, stream, error);
            else if (!error)
                stopStream(stream); // nobody is left to show or stop it
        },
        [this, alive](const platform::CaptureError& error) {
            if (!alive.expired()) streamDidStop(error);
        });
}

void ZoneShare::finishStart(const StartRequest& request, std::shared_ptr<platform::CaptureStream> stream,
                            const std::optional<platform::CaptureError>& error) {
    if (request.attempt != attempt_) {
        // Stopped (or superseded) while under way: a capture that started now would
        // run with no mirror window and no border, so it ends at once.
        if (!error) stopStream(stream);
        return;
    }
    if (error) {
        starting_ = false;
        stop();
        platform_.workspace.activateIgnoringOtherApps();
        platform_.alerts.runModal({"Couldn't share the zone", *error, {}});
        return;
    }
    stream_ = std::move(stream);
    session_ = Session{request.displayKey, request.zoneIndex};
    sharedRect_ = request.rect;
    starting_ = false;
    platform_.notifications.post(tessadexShareChanged);
    Debug::log([&] {
        return "sharing zone " + std::to_string(request.zoneIndex + 1) + " on " + request.displayName + " at " +
               std::to_string(request.output.width) + "\u00D7" + std::to_string(request.output.height);
    });
}

std::function<void(const platform::CapturedFrame&)> ZoneShare::frameHandler() {
    // Runs on the capture queue: it reads nothing of this object there and hands
    // only the picture to the main queue.
    return [this, alive = std::weak_ptr<bool>(alive_),
            &queue = platform_.mainQueue](const platform::CapturedFrame& frame) {
        // Idle, blank and suspended frames hold no new picture: the mirror keeps the last one.
        if (frame.status != platform::FrameStatus::complete || !frame.surface) return;
        queue.post([this, alive, surface = frame.surface] {
            if (!alive.expired()) mirrorView_.show(surface);
        });
    };
}

void ZoneShare::streamDidStop(const platform::CaptureError& error) {
    Debug::log([&] { return "share stopped: " + error; });
    stop();
}

void ZoneShare::stop() {
    // A start still under way is abandoned: it will find itself outdated when it
    // completes, and a new start may begin at once.
    ++attempt_;
    starting_ = false;
    if (stream_) stopStream(std::exchange(stream_, nullptr));
    session_.reset();
    sharedRect_.reset();
    border_.hide();
    if (mirrorWindow_) {
        const auto window = std::exchange(mirrorWindow_, nullptr);
        // Closing it here must not come back to stop().
        window->setWillClose(nullptr);
        window->close();
    }
    mirrorView_.clear();
    platform_.notifications.post(tessadexShareChanged);
}

void ZoneShare::mirrorWindowWillClose(const platform::MirrorWindow* window) {
    if (window != mirrorWindow_.get()) return;
    // The window is still closing: it is let go once that has finished.
    std::shared_ptr<platform::MirrorWindow> closing = std::move(mirrorWindow_);
    platform_.mainQueue.post([closing] {});
    stop();
}

void ZoneShare::restartIfZoneMoved() {
    if (!session_ || starting_) return;
    const auto screen = displays_.screen(session_->displayKey);
    if (!screen) {
        stop();
        return;
    }
    const auto layout = store_.layout(*screen);
    if (!layout || session_->zoneIndex >= std::ssize(layout->zones)) {
        stop();
        return;
    }
    // Only the zone's own rectangle matters: a new gap, another zone or a new
    // display arrangement leaves the capture as it is.
    const Rect& rect = layout->zones[static_cast<std::size_t>(session_->zoneIndex)].rect;
    if (sharedRect_ != rect) start(session_->zoneIndex, *screen);
}

Size ZoneShare::showMirrorWindow(double aspect, const std::string& title, const platform::Screen& avoiding,
                                 const Rect& sharedFrame) {
    if (!mirrorWindow_) {
        mirrorWindow_ = platform_.panels.createMirrorWindow(Rect{0, 0, 960, 540});
        mirrorWindow_->setContentView(mirrorView_.view());
        mirrorWindow_->setWillClose([this, alive = std::weak_ptr<bool>(alive_), window = mirrorWindow_.get()] {
            if (!alive.expired()) mirrorWindowWillClose(window);
        });
    }
    mirrorWindow_->setTitle(title);
    mirrorWindow_->setContentAspectRatio(Size{aspect, 1});

    // On another display when there is one, so the mirror never covers the zone it shows.
    const auto screens = platform_.displays.screens();
    const auto other = std::find_if(screens.begin(), screens.end(), [&](const auto& s) {
        return Displays::displayID(s) != Displays::displayID(avoiding);
    });
    const bool elsewhere = other != screens.end();
    const Rect vf = elsewhere ? other->visibleFrame : avoiding.visibleFrame;

    double width = std::min(vf.w() * 0.5, 960.0);
    double height = width / (aspect <= 0.1 ? 0.1 : aspect);
    if (height > vf.h() * 0.6) {
        height = vf.h() * 0.6;
        width = aspect * height;
    }
    const Rect size = mirrorWindow_->frameRectForContentRect(Rect{0, 0, width, height});
    Rect frame{0, 0, size.w(), size.h()};
    if (elsewhere) {
        frame.x = vf.minX() + (vf.w() - frame.width) / 2;
        frame.y = vf.minY() + (vf.h() - frame.height) / 2;
    } else {
        // Beside the zone, on the side with more room.
        const double leftRoom = sharedFrame.minX() - vf.minX();
        const double rightRoom = vf.maxX() - sharedFrame.maxX();
        frame.x = leftRoom >= rightRoom ? vf.minX() + 20 : vf.maxX() - frame.width - 20;
        frame.y = vf.maxY() - frame.height - 20;
    }
    mirrorWindow_->setFrame(frame);
    mirrorWindow_->orderFrontRegardless();
    return {width, height};
}

PixelSize ZoneShare::outputSize(const Size& pixels) {
    double width = pixels.width;
    double height = pixels.height;
    if (width > maximumOutputWidth) {
        height = height * maximumOutputWidth / width;
        width = maximumOutputWidth;
    }
    return PixelSize{std::max(minimumOutputSide, static_cast<std::int64_t>(std::round(width))),
                     std::max(minimumOutputSide, static_cast<std::int64_t>(std::round(height)))};
}

PixelSize ZoneShare::fittedOutput(const PixelSize& output, const Size& bounds) {
    const double factor = std::min({1.0, bounds.width / double(output.width), bounds.height / double(output.height)});
    if (factor >= 1) return output;
    return PixelSize{std::max(minimumOutputSide, static_cast<std::int64_t>(std::round(output.width * factor))),
                     std::max(minimumOutputSide, static_cast<std::int64_t>(std::round(output.height * factor)))};
}

void ZoneShare::stopStream(const std::shared_ptr<platform::CaptureStream>& stream) {
    // Whether the old stream stops cleanly changes nothing.
    stream->stop([](const std::optional<platform::CaptureError>&) {});
}

} // namespace tessadex
