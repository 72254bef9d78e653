#include "windows/hot_key_center.h"

#include <utility>

namespace tessadex {

HotKeyCenter::HotKeyCenter(platform::HotKeyService& service) : service_(service) {}

platform::Subscription HotKeyCenter::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                    std::function<void()> handler) {
    installHandlerIfNeeded();
    if (!service_.registerHotKey(keyCode, modifiers, nextID_)) return {};
    return handlers_[nextID_++].add(std::move(handler));
}

void HotKeyCenter::fire(std::uint32_t id) {
    const auto found = handlers_.find(id);
    if (found != handlers_.end()) found->second.notify();
}

void HotKeyCenter::installHandlerIfNeeded() {
    // Installed once, on the first registration, and never retried.
    if (installed_) return;
    installed_ = true;
    presses_ = service_.installHandler([this](std::uint32_t id) { fire(id); });
}

} // namespace tessadex
