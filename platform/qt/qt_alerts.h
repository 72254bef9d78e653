#pragma once
// Modal alerts as Qt message boxes.

#include "platform/alerts.h"

namespace tessadex::qt {

class QtAlerts : public platform::AlertService {
public:
    std::size_t runModal(const platform::Alert& alert) override;
};

} // namespace tessadex::qt
