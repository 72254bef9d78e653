#include "windows/hot_key_center.h"

#include <utility>

namespace tessadex {

HotKeyCenter::HotKeyCenter(platform::HotKeyService& service) : service_(service) {}

platform::Subscription HotKeyCenter::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                    std::function<void()> handler) {
    installHandlerIfNeeded();
    if (!service_.registerHotKey(keyCode, modifiers, nextID_)) return {};
    const std::uint32_t id = nextID_++;
    handlers_->emplace(id, std::move(handler));
    // A registration that outlives this registry ends nothing.
    return platform::Subscription([weak = std::weak_ptr<Handlers>(handlers_), &service = service_, id] {
        const auto handlers = weak.lock();
        if (!handlers) return;
        handlers->erase(id);
        service.unregisterHotKey(id);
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
