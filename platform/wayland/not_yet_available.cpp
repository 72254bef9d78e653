/*
 * Answers a capture request with a start error posted to the main queue and a stream whose only
 * work is to confirm a stop.
 */
#include "platform/wayland/not_yet_available.h"

#include <utility>

namespace tessadex::wayland {

namespace {

class NoStream : public platform::CaptureStream {
public:
    explicit NoStream(platform::MainQueue& queue) : queue_(queue) {}
    void stop(platform::CaptureCompletion done) override {
        // The completion may be empty; nullopt reports no error, as nothing was running.
        if (done) queue_.post([done = std::move(done)] { done(std::nullopt); });
    }

private:
    platform::MainQueue& queue_;
};

} // namespace

std::shared_ptr<platform::CaptureStream>
CaptureNotYetAvailable::stream(const platform::CaptureRequest&, std::function<void(const platform::CapturedFrame&)>,
                               platform::CaptureCompletion started,
                               std::function<void(const platform::CaptureError& error)>) {
    // Posted, so the caller can have the stream in hand before the error arrives.
    queue_.post([started = std::move(started)] {
        started(platform::CaptureError("sharing a zone is not available on KDE Plasma on Wayland yet"));
    });
    return std::make_shared<NoStream>(queue_);
}

} // namespace tessadex::wayland
