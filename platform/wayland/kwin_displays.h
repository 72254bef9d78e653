#pragma once
// The displays under KWin: their frames and work areas as the agent reports them
// (Qt's available geometry on Wayland is the whole output, panels included), in
// KWin's global coordinates as it gives them. A display is known by its
// manufacturer, model and serial where KWin or the output tells them, else by its
// output name.

#include "platform/displays.h"
#include "platform/notification_center.h"
#include "platform/wayland/agent_messages.h"

#include <functional>
#include <string>
#include <vector>

namespace tessadex::wayland {

// What Qt knows of an output that KWin 5.27's scripts do not name: its name and identity.
struct OutputIdentity {
    Rect frame;
    std::string name;
    std::string manufacturer;
    std::string model;
    std::string serial;
};

// The displays the system sees from the agent's list (KWin's first output first),
// each named and identified from the agent where it says, else from the output of Qt
// with the same frame, else from the first of Qt's outputs left over (one whose
// change Qt has not heard of yet).
std::vector<platform::Screen> screensOf(const std::vector<AgentScreen>& reported,
                                        const std::vector<OutputIdentity>& outputs);

class KWinDisplays : public platform::DisplayService {
public:
    // `outputs` lists Qt's outputs when asked.
    KWinDisplays(platform::NotificationCenter& notifications, std::function<std::vector<OutputIdentity>()> outputs);

    // The agent's reports about displays; others are ignored.
    void handle(const AgentMessage& message);
    // Qt has heard of an output added, gone or changed: the names and identities are
    // matched again (the agent may have told of it first).
    void outputsChanged();
    std::vector<platform::Screen> screens() const override { return screens_; }

private:
    void replace(const std::vector<AgentScreen>& reported);

    platform::NotificationCenter& notifications_;
    std::function<std::vector<OutputIdentity>()> outputs_;
    std::vector<AgentScreen> reported_;
    std::vector<platform::Screen> screens_;
};

} // namespace tessadex::wayland
