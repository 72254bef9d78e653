#pragma once
// The process's default notification centre: posting delivers synchronously, in
// the order observers registered.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessadex::platform {

using ObserverToken = std::uint64_t;

class NotificationCenter {
public:
    ObserverToken observe(std::string name, std::function<void()> handler);
    void remove(ObserverToken token);
    void post(const std::string& name);

private:
    struct Observer {
        ObserverToken token;
        std::string name;
        std::function<void()> handler;
    };
    std::vector<Observer> observers_;
    ObserverToken next_ = 1;
};

} // namespace tessadex::platform
