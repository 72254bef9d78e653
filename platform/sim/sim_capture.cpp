#include "platform/sim/sim_capture.h"

#include <algorithm>

namespace tessadex::sim {

using platform::CaptureError;

SimCaptureStream::SimCaptureStream(SimCapture& owner, platform::ContentFilter contentFilter,
                                   platform::StreamConfiguration streamConfiguration,
                                   std::function<void(const CaptureError&)> didStop)
    : filter(std::move(contentFilter)), configuration(std::move(streamConfiguration)), owner_(owner),
      didStop_(std::move(didStop)) {}

std::optional<CaptureError> SimCaptureStream::addOutput(std::function<void(const platform::CapturedFrame&)> handler) {
    if (owner_.addOutputError) return owner_.addOutputError;
    output_ = std::move(handler);
    return std::nullopt;
}

void SimCaptureStream::startCapture(platform::CaptureCompletion completion) {
    state_ = State::starting;
    owner_.later([self = shared_from_this(), error = owner_.startError, completion = std::move(completion)] {
        // A stop asked for meanwhile wins.
        if (self->state_ == State::starting) self->state_ = error ? State::stopped : State::running;
        completion(error);
    });
}

void SimCaptureStream::stopCapture(platform::CaptureCompletion completion) {
    state_ = State::stopping;
    owner_.later([self = shared_from_this(), error = owner_.stopError, completion = std::move(completion)] {
        self->state_ = State::stopped;
        if (completion) completion(error);
    });
}

std::shared_ptr<const SimSurface> SimCaptureStream::produce(platform::FrameStatus status) {
    auto surface = std::make_shared<const SimSurface>(++frames_);
    deliver({status, surface});
    return surface;
}

void SimCaptureStream::deliver(const platform::CapturedFrame& frame) {
    if (state_ == State::running && output_) output_(frame);
}

void SimCaptureStream::fail(const CaptureError& error) {
    state_ = State::stopped;
    owner_.queue_.post([didStop = didStop_, error] { didStop(error); });
}

double SimCapture::backingScaleFactor(const platform::Screen& screen) const {
    if (!screen.displayNumber) return 1;
    auto found = scales.find(*screen.displayNumber);
    return found == scales.end() ? 1 : found->second;
}

void SimCapture::getShareableContent(
    bool /*excludingDesktopWindows*/, bool /*onScreenWindowsOnly*/,
    std::function<void(const std::variant<platform::ShareableContent, CaptureError>&)> completion) {
    std::variant<platform::ShareableContent, CaptureError> result;
    if (contentError) {
        result = *contentError;
    } else {
        platform::ShareableContent content;
        for (const auto& screen : displays_.screens())
            if (screen.displayNumber && !unshareable.contains(*screen.displayNumber))
                content.displays.push_back({*screen.displayNumber});
        content.windows = windows;
        result = std::move(content);
    }
    later([result = std::move(result), completion = std::move(completion)] { completion(result); });
}

std::shared_ptr<platform::CaptureStream> SimCapture::createStream(const platform::ContentFilter& filter,
                                                                  const platform::StreamConfiguration& configuration,
                                                                  std::function<void(const CaptureError&)> didStop) {
    streams.push_back(std::make_shared<SimCaptureStream>(*this, filter, configuration, std::move(didStop)));
    return streams.back();
}

std::vector<std::shared_ptr<SimCaptureStream>> SimCapture::activeStreams() const {
    std::vector<std::shared_ptr<SimCaptureStream>> active;
    std::copy_if(streams.begin(), streams.end(), std::back_inserter(active), [](const auto& s) {
        return s->state() == SimCaptureStream::State::starting || s->state() == SimCaptureStream::State::running;
    });
    return active;
}

} // namespace tessadex::sim
