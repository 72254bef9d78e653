#pragma once
// Modal alerts: a message, an informative text and buttons; running one blocks
// until the user chooses a button. Bringing this program to the front first is
// the workspace's `activateIgnoringOtherApps`.

#include <cstddef>
#include <string>
#include <vector>

namespace tessadex::platform {

struct Alert {
    std::string messageText;
    std::string informativeText;
    // In order, the first the default; none gives the one default button ("OK").
    std::vector<std::string> buttons;
    bool operator==(const Alert&) const = default;
};

class AlertService {
public:
    virtual ~AlertService() = default;
    // The index of the chosen button, 0 for the first.
    virtual std::size_t runModal(const Alert& alert) = 0;
};

} // namespace tessadex::platform
