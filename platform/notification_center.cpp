#include "platform/notification_center.h"

#include <algorithm>

namespace tessadex::platform {

ObserverToken NotificationCenter::observe(std::string name, std::function<void()> handler) {
    const ObserverToken token = next_++;
    observers_.push_back({token, std::move(name), std::move(handler)});
    return token;
}

void NotificationCenter::remove(ObserverToken token) {
    std::erase_if(observers_, [token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::post(const std::string& name) {
    // Handlers may add or remove observers: deliver to a snapshot of the tokens and
    // skip those removed meanwhile.
    std::vector<ObserverToken> tokens;
    for (const auto& o : observers_)
        if (o.name == name) tokens.push_back(o.token);
    for (ObserverToken token : tokens) {
        auto it = std::find_if(observers_.begin(), observers_.end(),
                               [token](const Observer& o) { return o.token == token; });
        if (it == observers_.end()) continue;
        auto handler = it->handler; // the handler may remove itself
        handler();
    }
}

} // namespace tessadex::platform
