#pragma once
// The main queue on Qt's event loop: posted work runs as a queued call, delayed and
// repeating work on timers. A cancelled task never runs again.

#include "platform/main_queue.h"

#include <QObject>

#include <chrono>
#include <set>

namespace tessadex::qt {

class QtMainQueue : public platform::MainQueue {
public:
    void post(std::function<void()> work) override;
    platform::TaskHandle postAfter(double seconds, std::function<void()> work) override;
    platform::TaskHandle repeatEvery(double interval, std::function<void()> work) override;

    // Runs `done` once no delayed task that falls due within `horizon` seconds from
    // now is left, those such tasks start included, and the work posted before it
    // has run. Repeating timers never hold it up.
    void whenSettled(double horizon, std::function<void()> done);

private:
    using Clock = std::chrono::steady_clock;
    void settle(Clock::time_point deadline, std::function<void()> done);

    // When each delayed task not yet run falls due.
    std::multiset<Clock::time_point> due_;
    // Owns the timers and receives the queued calls: what is pending dies with the queue.
    QObject context_;
};

} // namespace tessadex::qt
