/*
 * Runs work on Qt's event loop through queued calls and precise timers, with one context object as
 * their receiver. Delayed tasks also enter their due times in an ordered set. Waiting for the
 * queue to settle means finding the latest of these within the deadline, sleeping until then and
 * looking again, until none is left.
 */
#include "platform/qt/qt_main_queue.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tessadex::qt {

namespace {

std::chrono::milliseconds milliseconds(double seconds) {
    // Written as a negation so that NaN gives zero too, like negative delays.
    if (!(seconds > 0)) return std::chrono::milliseconds(0);
    // Beyond a day is never meant; it also keeps the value inside an int.
    return std::chrono::milliseconds(std::llround(std::min(seconds, 86400.0) * 1000));
}

} // namespace

void QtMainQueue::post(std::function<void()> work) {
    QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
}

platform::TaskHandle QtMainQueue::postAfter(double seconds, std::function<void()> work) {
    auto handle = std::make_shared<platform::Cancellable>();
    const auto delay = milliseconds(seconds);
    const auto due = due_.insert(Clock::now() + delay);
    QTimer::singleShot(delay, Qt::PreciseTimer, &context_, [this, due, handle, work = std::move(work)] {
        // Erased for a cancelled task as well, which therefore holds up whenSettled until its time
        // comes.
        due_.erase(due);
        if (!handle->isCancelled()) work();
    });
    return handle;
}

void QtMainQueue::whenSettled(double horizon, std::function<void()> done) {
    settle(Clock::now() + milliseconds(horizon), std::move(done));
}

void QtMainQueue::settle(Clock::time_point deadline, std::function<void()> done) {
    // Queued behind whatever is posted now, so that work runs first.
    post([this, deadline, done = std::move(done)]() mutable {
        // The search runs from the latest time back: with a deadline at 500 ms and tasks due at
        // 100, 300 and 900, it finds 300.
        const auto last = std::find_if(due_.rbegin(), due_.rend(), [&](auto due) { return due <= deadline; });
        if (last == due_.rend()) {
            done();
            return;
        }
        // Rounded up so as not to wake before the task is due; an overdue one gives a negative
        // wait, raised to zero below.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*last - Clock::now());
        QTimer::singleShot(std::max(wait, std::chrono::milliseconds(0)), Qt::PreciseTimer, &context_,
                           [this, deadline, done = std::move(done)]() mutable { settle(deadline, std::move(done)); });
    });
}

platform::TaskHandle QtMainQueue::repeatEvery(double interval, std::function<void()> work) {
    auto handle = std::make_shared<platform::Cancellable>();
    auto* timer = new QTimer(&context_);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(milliseconds(interval));
    // Cancelling is noticed only at a tick, so the timer and its work live until the next one.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, handle, work = std::move(work)] {
        if (!handle->isCancelled()) work();
        // Cancelled before or by this run: the timer goes, and the work with it.
        if (handle->isCancelled()) timer->deleteLater();
    });
    timer->start();
    return handle;
}

} // namespace tessadex::qt
