#include "windows/hot_key_center.h"

#include <utility>

namespace tessadex {

HotKeyCenter::HotKeyCenter(platform::HotKeyService& service) : service_(service) {}

bool HotKeyCenter::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                  std::function<void()> handler) {
    installHandlerIfNeeded();
    if (!service_.registerHotKey(keyCode, modifiers, nextID_)) return false;
    handlers_[nextID_] = std::move(handler);
    ++nextID_;
    return true;
}

void HotKeyCenter::fire(std::uint32_t id) {
    const auto found = handlers_.find(id);
    if (found != handlers_.end()) found->second();
}

void HotKeyCenter::installHandlerIfNeeded() {
    // Installed once, on the first registration, and never retried.
    if (installed_) return;
    installed_ = true;
    service_.installHandler([this, alive = std::weak_ptr<bool>(alive_)](std::uint32_t id) {
        if (alive.expired()) return;
        fire(id);
    });
}

} // namespace tessadex
