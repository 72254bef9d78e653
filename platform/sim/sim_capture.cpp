/*
 * Starting and stopping take effect late: each call copies the configured error, then leaves the
 * state change and the completion to a task on the service's queue. Frames skip that queue and go
 * straight to the output, though only while the stream is running. The service lists each stream
 * it makes and keeps it after it has stopped, while the stream refers back to the service, which
 * must therefore outlive any use of the stream.
 */
#include "platform/sim/sim_capture.h"

#include <algorithm>

namespace tessadex::sim {

using platform::CaptureError;

SimCaptureStream::SimCaptureStream(SimCapture& owner, platform::CaptureRequest captureRequest,
                                   std::function<void(const platform::CapturedFrame&)> frames,
                                   std::function<void(const CaptureError&)> stopped)
    : request(std::move(captureRequest)), owner_(owner), frames_(std::move(frames)), stopped_(std::move(stopped)) {}

void SimCaptureStream::start(platform::CaptureCompletion started) {
    // The error is read at the call, so changing startError afterwards affects only later starts.
    // The shared pointer keeps the stream alive until the outcome has run.
    owner_.later([self = shared_from_this(), error = owner_.startError, started = std::move(started)] {
        // A stop asked for meanwhile wins.
        if (self->state_ == State::starting) self->state_ = error ? State::stopped : State::running;
        // Runs even when a stop came first, so the starter gets its answer in either case.
        started(error);
    });
}

void SimCaptureStream::stop(platform::CaptureCompletion done) {
    // Set at once rather than with the outcome, so no frame gets through while the stop is
    // pending. The stream ends up stopped even if the stop reports an error.
    state_ = State::stopping;
    owner_.later([self = shared_from_this(), error = owner_.stopError, done = std::move(done)] {
        self->state_ = State::stopped;
        if (done) done(error);
    });
}

std::shared_ptr<const SimSurface> SimCaptureStream::produce(platform::FrameStatus status) {
    // The number rises even when the frame is not delivered: after two calls during starting, the
    // first frame the output sees has serial 3.
    auto surface = std::make_shared<const SimSurface>(++produced_);
    deliver({status, surface});
    return surface;
}

void SimCaptureStream::deliver(const platform::CapturedFrame& frame) {
    if (state_ == State::running && frames_) frames_(frame);
}

void SimCaptureStream::fail(const CaptureError& error) {
    state_ = State::stopped;
    // The handler is copied into the task, which therefore does not need the stream to live on. It
    // is posted without the step's delay.
    owner_.queue_.post([stopped = stopped_, error] { stopped(error); });
}

std::shared_ptr<platform::CaptureStream> SimCapture::stream(const platform::CaptureRequest& request,
                                                            std::function<void(const platform::CapturedFrame&)> frames,
                                                            platform::CaptureCompletion started,
                                                            std::function<void(const CaptureError&)> stopped) {
    streams.push_back(std::make_shared<SimCaptureStream>(*this, request, std::move(frames), std::move(stopped)));
    streams.back()->start(std::move(started));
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
