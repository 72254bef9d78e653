#include "windows/hot_key_center.h"

#include <algorithm>
#include <utility>

namespace tessadex {

namespace {

// One call's registrations: their ids in order, and who waits for the answer.
struct Batch {
    std::vector<std::uint32_t> ids;
    std::function<void(std::vector<std::size_t>)> answered;
};

} // namespace

HotKeyCenter::HotKeyCenter(platform::HotKeyService& service) : service_(service) {}

platform::Subscription HotKeyCenter::registerHotKeys(std::vector<Shortcut> shortcuts,
                                                     std::function<void(std::vector<std::size_t>)> answered) {
    installHandlerIfNeeded();
    auto batch = std::make_shared<Batch>();
    batch->answered = std::move(answered);
    std::vector<platform::HotKeyRegistration> wanted;
    for (Shortcut& shortcut : shortcuts) {
        const std::uint32_t id = nextID_++;
        // Handlers go in first: a press may come before the answer.
        handlers_->emplace(id, std::move(shortcut.handler));
        batch->ids.push_back(id);
        wanted.push_back({shortcut.key, id});
    }
    service_.registerHotKeys(wanted,
                             [weakBatch = std::weak_ptr<Batch>(batch),
                              weakHandlers = std::weak_ptr<Handlers>(handlers_)](std::vector<std::uint32_t> taken) {
                                 const auto live = weakBatch.lock();
                                 const auto handlers = weakHandlers.lock();
                                 if (!live || !handlers) return;
                                 std::vector<std::size_t> positions;
                                 for (const std::uint32_t id : taken) {
                                     handlers->erase(id);
                                     const auto at = std::find(live->ids.begin(), live->ids.end(), id);
                                     if (at != live->ids.end())
                                         positions.push_back(static_cast<std::size_t>(at - live->ids.begin()));
                                 }
                                 // Once only; the handler may end the batch itself.
                                 if (const auto answer = std::exchange(live->answered, {}))
                                     answer(std::move(positions));
                             });
    // A batch that outlives this registry ends nothing.
    return platform::Subscription([batch, weak = std::weak_ptr<Handlers>(handlers_), &service = service_] {
        batch->answered = {};
        const auto handlers = weak.lock();
        if (!handlers) return;
        for (const std::uint32_t id : batch->ids) {
            handlers->erase(id);
            service.unregisterHotKey(id);
        }
    });
}

void HotKeyCenter::fire(std::uint32_t id) {
    const auto found = handlers_->find(id);
    if (found == handlers_->end()) return;
    // A copy: the handler may end its own registration.
    const auto handler = found->second;
    handler();
}

void HotKeyCenter::installHandlerIfNeeded() {
    // Installed once, on the first registration, and never retried.
    if (installed_) return;
    installed_ = true;
    presses_ = service_.installHandler([this](std::uint32_t id) { fire(id); });
}

} // namespace tessadex
