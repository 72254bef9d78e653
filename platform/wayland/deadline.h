#pragma once
// A deadline of the backend's own, kept off the main queue's delayed work: a sync
// waits for what such a deadline guards by itself (an answer of the agent), so a
// deadline cancelled long before it falls due must not hold the sync until then.

#include "platform/main_queue.h"

#include <QObject>

#include <functional>

namespace tessadex::wayland {

// Runs `work` after `seconds` on the main loop unless cancelled first or `context` is gone.
platform::TaskHandle deadline(QObject& context, double seconds, std::function<void()> work);

// What a service is handed to set its deadlines: deadline() with a context, or a
// virtual clock in tests.
using Deadline = std::function<platform::TaskHandle(double seconds, std::function<void()> work)>;

} // namespace tessadex::wayland
