#pragma once
// Simulated screen capture. A start and a stop complete `stepSeconds` later on the
// main queue, and each can be made to fail. A running stream produces frames when
// the test asks, handing them to its output at once, as the capture queue would.

#include "platform/capture.h"
#include "platform/main_queue.h"

#include <memory>
#include <optional>
#include <vector>

namespace tessadex::sim {

class SimSurface : public platform::FrameSurface {
public:
    explicit SimSurface(int number) : serial(number) {}
    const int serial; // which frame of its stream it is, from 1
};

class SimCapture;

class SimCaptureStream : public platform::CaptureStream, public std::enable_shared_from_this<SimCaptureStream> {
public:
    enum class State { starting, running, stopping, stopped };

    SimCaptureStream(SimCapture& owner, platform::CaptureRequest captureRequest,
                     std::function<void(const platform::CapturedFrame&)> frames,
                     std::function<void(const platform::CaptureError&)> stopped);

    void stop(platform::CaptureCompletion done) override;

    const platform::CaptureRequest request;
    State state() const { return state_; }

    // A frame with this status, handed to the output while the capture runs; answers
    // its picture.
    std::shared_ptr<const SimSurface> produce(platform::FrameStatus status = platform::FrameStatus::complete);
    // Hands any frame to the output while the capture runs.
    void deliver(const platform::CapturedFrame& frame);
    // The capture ends by itself, with an error.
    void fail(const platform::CaptureError& error);

private:
    friend class SimCapture;
    void start(platform::CaptureCompletion started);

    SimCapture& owner_;
    std::function<void(const platform::CapturedFrame&)> frames_;
    std::function<void(const platform::CaptureError&)> stopped_;
    State state_ = State::starting;
    int produced_ = 0;
};

class SimCapture : public platform::CaptureService {
public:
    explicit SimCapture(platform::MainQueue& queue) : queue_(queue) {}

    std::shared_ptr<platform::CaptureStream>
    stream(const platform::CaptureRequest& request, std::function<void(const platform::CapturedFrame&)> frames,
           platform::CaptureCompletion started, std::function<void(const platform::CaptureError&)> stopped) override;

    // --- what a test sets up ---
    std::optional<platform::CaptureError> startError;
    std::optional<platform::CaptureError> stopError;
    double stepSeconds = 0.01;

    // Every stream made, in order.
    std::vector<std::shared_ptr<SimCaptureStream>> streams;
    // Streams starting or running: those that capture or are about to.
    std::vector<std::shared_ptr<SimCaptureStream>> activeStreams() const;

private:
    friend class SimCaptureStream;
    // Runs the step's outcome on the main queue once the step has taken its time.
    void later(std::function<void()> outcome) { queue_.postAfter(stepSeconds, std::move(outcome)); }

    platform::MainQueue& queue_;
};

} // namespace tessadex::sim
