#pragma once
// Which tab of the settings window is showing. The tab bar and the rest of the
// program read and set it; every setting is announced to the observers.

#include "settings/settings_tab.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tessadex {

class SettingsNav {
    struct Observers;

public:
    // An observer's registration: it ends when this is destroyed, so an observer
    // kept beside what it acts on never outlives it. Outliving the navigation is safe.
    class Observation {
    public:
        Observation() = default;
        Observation(std::weak_ptr<Observers> observers, std::uint64_t id) : observers_(std::move(observers)), id_(id) {}
        ~Observation();
        Observation(Observation&& other) noexcept;
        Observation& operator=(Observation&& other) noexcept;
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;

    private:
        void end();

        std::weak_ptr<Observers> observers_;
        std::uint64_t id_ = 0;
    };

    SettingsTab tab() const { return tab_; }
    // Sets the tab and tells every observer, even when it is the tab already showing.
    void setTab(SettingsTab tab);
    [[nodiscard]] Observation observe(std::function<void(SettingsTab)> observer);

private:
    struct Observers {
        std::uint64_t next = 1;
        std::vector<std::pair<std::uint64_t, std::function<void(SettingsTab)>>> list;
    };

    SettingsTab tab_ = SettingsTab::layouts;
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

} // namespace tessadex
