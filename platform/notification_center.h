#pragma once
// The process's default notification centre: posting delivers synchronously, in
// the order observers registered.

#include "platform/subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tessadex::platform {

// The configuration store numbers its own observers with these.
using ObserverToken = std::uint64_t;

class NotificationCenter {
public:
    Subscription observe(const std::string& name, std::function<void()> handler);
    void post(const std::string& name);

private:
    std::map<std::string, Subscribers<>> observers_;
};

} // namespace tessadex::platform
