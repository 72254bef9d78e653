/*
 * Arms a precise single-shot timer whose callback checks a shared cancel flag, so cancelling only
 * makes the expiry do nothing.
 */
#include "platform/wayland/deadline.h"

#include <QTimer>

#include <chrono>
#include <memory>

namespace tessadex::wayland {

platform::TaskHandle deadline(QObject& context, double seconds, std::function<void()> work) {
    auto handle = std::make_shared<platform::Cancellable>();
    // The cast truncates: 0.0259 s waits 25 ms.
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
    QTimer::singleShot(delay, Qt::PreciseTimer, &context, [handle, work = std::move(work)] {
        if (!handle->isCancelled()) work();
    });
    return handle;
}

} // namespace tessadex::wayland
