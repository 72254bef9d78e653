/*
 * Keeps one list of observers per name, made on first observe; posting to a name nobody has
 * observed does nothing.
 */
#include "platform/notification_center.h"

namespace tessadex::platform {

Subscription NotificationCenter::observe(const std::string& name, std::function<void()> handler) {
    return observers_[name].add(std::move(handler));
}

void NotificationCenter::post(const std::string& name) {
    if (const auto found = observers_.find(name); found != observers_.end()) found->second.notify();
}

} // namespace tessadex::platform
