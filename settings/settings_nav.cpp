#include "settings/settings_nav.h"

#include <algorithm>

namespace tessadex {

SettingsNav::Observation::~Observation() { end(); }

SettingsNav::Observation::Observation(Observation&& other) noexcept
    : observers_(std::move(other.observers_)), id_(std::exchange(other.id_, 0)) {}

SettingsNav::Observation& SettingsNav::Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        end();
        observers_ = std::move(other.observers_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void SettingsNav::Observation::end() {
    if (auto observers = observers_.lock())
        std::erase_if(observers->list, [this](const auto& entry) { return entry.first == id_; });
    observers_.reset();
}

void SettingsNav::setTab(SettingsTab tab) {
    tab_ = tab;
    // An observer may end its own or another's registration meanwhile: each is looked
    // up again before it is told.
    std::vector<std::uint64_t> ids;
    for (const auto& entry : observers_->list) ids.push_back(entry.first);
    for (const auto id : ids) {
        const auto found = std::find_if(observers_->list.begin(), observers_->list.end(),
                                        [id](const auto& entry) { return entry.first == id; });
        if (found == observers_->list.end()) continue;
        const auto observer = found->second; // a copy: the list may change while it runs
        observer(tab);
    }
}

SettingsNav::Observation SettingsNav::observe(std::function<void(SettingsTab)> observer) {
    const std::uint64_t id = observers_->next++;
    observers_->list.emplace_back(id, std::move(observer));
    return {observers_, id};
}

} // namespace tessadex
