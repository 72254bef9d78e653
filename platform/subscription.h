#pragma once
// Subscriptions to what the desktop reports: the pointer watch, hotkey presses,
// workspace and notification observers. The subscriber keeps the handle, and the
// subscription ends when the handle is destroyed or reset: from then on the handler
// is never called, not even for an event already queued for it. So a handler may
// capture its subscriber without guarding against it being gone. The service may go
// first; its handles then end nothing.

#include "platform/main_queue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tessadex::platform {

class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
    ~Subscription() { reset(); }
    Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            end_ = std::exchange(other.end_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // Ends the subscription now; a handle that holds none ignores it.
    void reset() {
        if (auto end = std::exchange(end_, {})) end();
    }
    // Whether the handle holds a subscription.
    explicit operator bool() const { return static_cast<bool>(end_); }

private:
    std::function<void()> end_;
};

// The subscribers to one kind of event, as a service keeps them. Delivery goes to
// the subscribers of the moment the event happened, in the order they subscribed,
// and skips any whose subscription has ended by the time its turn comes.
template <typename... Args> class Subscribers {
public:
    using Handler = std::function<void(Args...)>;

    Subscribers() = default;
    Subscribers(const Subscribers&) = delete;
    Subscribers& operator=(const Subscribers&) = delete;

    Subscription add(Handler handler) {
        const std::uint64_t id = state_->next++;
        state_->handlers.emplace(id, std::move(handler));
        return Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (const auto state = weak.lock()) state->handlers.erase(id);
        });
    }
    bool empty() const { return state_->handlers.empty(); }

    // Calls the subscribers now. A handler may subscribe or end subscriptions, even
    // destroy the service: a new subscriber waits for the next event.
    void notify(const Args&... args) const {
        const std::shared_ptr<State> state = state_;
        for (const std::uint64_t id : state->ids()) state->call(id, args...);
    }
    // Queues the event for each subscriber, as a task of its own on the main queue.
    void post(MainQueue& queue, const Args&... args) const {
        for (const std::uint64_t id : state_->ids())
            queue.post([weak = std::weak_ptr<State>(state_), id, ... args = args] {
                if (const auto state = weak.lock()) state->call(id, args...);
            });
    }

private:
    struct State {
        std::uint64_t next = 1;
        std::map<std::uint64_t, Handler> handlers;

        std::vector<std::uint64_t> ids() const {
            std::vector<std::uint64_t> ids;
            for (const auto& entry : handlers) ids.push_back(entry.first);
            return ids;
        }
        void call(std::uint64_t id, const Args&... args) const {
            const auto found = handlers.find(id);
            if (found == handlers.end()) return;
            const Handler handler = found->second; // it may end its own subscription
            handler(args...);
        }
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace tessadex::platform
