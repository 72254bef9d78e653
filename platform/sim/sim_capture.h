#pragma once
// Simulated screen capture. Each asynchronous step (the content look-up, a start, a
// stop) completes `stepSeconds` later on the main queue, and each can be made to
// fail. The shareable displays are the connected ones that have a number; a test
// adds windows. A running stream produces frames when the test asks, handing them
// to its output at once, as the capture queue would.

#include "platform/capture.h"
#include "platform/main_queue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
    enum class State { created, starting, running, stopping, stopped };

    SimCaptureStream(SimCapture& owner, platform::ContentFilter contentFilter,
                     platform::StreamConfiguration streamConfiguration,
                     std::function<void(const platform::CaptureError&)> didStop);

    std::optional<platform::CaptureError>
    addOutput(std::function<void(const platform::CapturedFrame&)> handler) override;
    void startCapture(platform::CaptureCompletion completion) override;
    void stopCapture(platform::CaptureCompletion completion) override;

    const platform::ContentFilter filter;
    const platform::StreamConfiguration configuration;
    State state() const { return state_; }

    // A frame with this status, handed to the output while the capture runs; answers
    // its picture.
    std::shared_ptr<const SimSurface> produce(platform::FrameStatus status = platform::FrameStatus::complete);
    // Hands any frame to the output while the capture runs.
    void deliver(const platform::CapturedFrame& frame);
    // The system ends the stream with an error.
    void fail(const platform::CaptureError& error);

private:
    SimCapture& owner_;
    std::function<void(const platform::CaptureError&)> didStop_;
    std::function<void(const platform::CapturedFrame&)> output_;
    State state_ = State::created;
    int frames_ = 0;
};

class SimCapture : public platform::CaptureService {
public:
    SimCapture(platform::MainQueue& queue, const platform::DisplayService& displays)
        : queue_(queue), displays_(displays) {}

    double backingScaleFactor(const platform::Screen& screen) const override;
    platform::Pid processIdentifier() const override { return ownProcess; }
    void
    getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                        std::function<void(const std::variant<platform::ShareableContent, platform::CaptureError>&)>
                            completion) override;
    std::shared_ptr<platform::CaptureStream>
    createStream(const platform::ContentFilter& filter, const platform::StreamConfiguration& configuration,
                 std::function<void(const platform::CaptureError&)> didStop) override;

    // --- what a test sets up ---
    std::map<std::uint32_t, double> scales; // by display number; 1 when absent
    platform::Pid ownProcess = 4242;
    std::vector<platform::ShareableWindow> windows;
    std::set<std::uint32_t> unshareable; // display numbers left out of the content
    std::optional<platform::CaptureError> contentError;
    std::optional<platform::CaptureError> addOutputError;
    std::optional<platform::CaptureError> startError;
    std::optional<platform::CaptureError> stopError;
    double stepSeconds = 0.01;

    // Every stream created, in order.
    std::vector<std::shared_ptr<SimCaptureStream>> streams;
    // Streams starting or running: those that capture or are about to.
    std::vector<std::shared_ptr<SimCaptureStream>> activeStreams() const;

private:
    friend class SimCaptureStream;
    // Runs the step's outcome on the main queue once the step has taken its time.
    void later(std::function<void()> outcome) { queue_.postAfter(stepSeconds, std::move(outcome)); }

    platform::MainQueue& queue_;
    const platform::DisplayService& displays_;
};

} // namespace tessadex::sim
