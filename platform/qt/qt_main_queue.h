#pragma once
// The main queue on Qt's event loop: posted work runs as a queued call, delayed and
// repeating work on timers. A cancelled task never runs again.

#include "platform/main_queue.h"

#include <QObject>

namespace tessadex::qt {

class QtMainQueue : public platform::MainQueue {
  public:
    void post(std::function<void()> work) override;
    platform::TaskHandle postAfter(double seconds, std::function<void()> work) override;
    platform::TaskHandle repeatEvery(double interval, std::function<void()> work) override;

  private:
    // Owns the timers and receives the queued calls: what is pending dies with the queue.
    QObject context_;
};

} // namespace tessadex::qt
