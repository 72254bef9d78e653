#pragma once
// The main queue: everything of the system runs on it, one task at a time.

#include <functional>
#include <memory>

namespace tessadex::platform {

// A delayed task or a repeating timer; cancelling it stops all future runs.
class Cancellable {
public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }

private:
    bool cancelled_ = false;
};

using TaskHandle = std::shared_ptr<Cancellable>;

class MainQueue {
public:
    virtual ~MainQueue() = default;
    // Runs the work on the main queue after the current task.
    virtual void post(std::function<void()> work) = 0;
    // Runs the work once, `seconds` from now, unless cancelled first.
    virtual TaskHandle postAfter(double seconds, std::function<void()> work) = 0;
    // Runs the work every `interval` seconds until cancelled.
    virtual TaskHandle repeatEvery(double interval, std::function<void()> work) = 0;
};

} // namespace tessadex::platform
