#pragma once
// What `tessadex status` reports: each display with its key, name, frame, layout and
// zone frames, the application rules, and the drag and share state, after the desktop
// the program works on. Collected as a
// value first, then written as one line of text or one line of JSON. Frames are in
// pixels from the top left of the primary display, y down, as x, y, width, height.

#include "config/model.h"
#include "platform/displays.h"
#include "share/zone_share.h"

#include <optional>
#include <string>
#include <vector>

namespace tessadex {
class ConfigStore;
} // namespace tessadex

namespace tessadex::control {

struct DisplayStatus {
    std::string key;
    std::string name;
    Rect frame;
    Rect visibleFrame;
    std::optional<ZoneLayout> layout; // none when the display's layout is off or absent
    std::vector<Rect> zones{};        // the windows' frames, zone by zone, with the gap
};

struct Status {
    std::string desktop; // the desktop the program works on: x11, kwin
    std::vector<DisplayStatus> displays{};
    std::vector<AppRule> rules;
    bool dragEnabled = true;
    DragModifier dragModifier = DragModifier::shift;
    std::optional<Session> share;
};

Status collectStatus(const ConfigStore& store, const std::vector<platform::Screen>& screens,
                     const std::optional<Session>& share);

std::string statusText(const Status& status);
std::string statusJson(const Status& status);

} // namespace tessadex::control
