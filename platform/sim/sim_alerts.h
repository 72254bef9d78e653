#pragma once
// Simulated alerts: every alert run is recorded, and the user chooses the button a
// test names (the first unless told otherwise).

#include "platform/alerts.h"

#include <cstddef>
#include <vector>

namespace tessadex::sim {

class SimAlerts : public platform::AlertService {
public:
    std::size_t runModal(const platform::Alert& alert) override {
        shown.push_back(alert);
        return choice;
    }

    std::vector<platform::Alert> shown;
    std::size_t choice = 0;
};

} // namespace tessadex::sim
