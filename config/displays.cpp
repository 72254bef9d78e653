#include "config/displays.h"

#include "config/config_store.h"

#include <vector>

namespace tessadex {

std::optional<std::uint32_t> Displays::displayID(const platform::Screen& screen) { return screen.displayNumber; }

std::string Displays::key(const platform::Screen& screen) {
    // Built from hardware identity only, so assignments survive rearranging and
    // reconnecting; identical monitors that report the same serial share one key.
    if (!displayID(screen) || !screen.identified) return "name:" + screen.localizedName;
    if (screen.builtin) return "builtin";
    return std::to_string(screen.vendor) + "-" + std::to_string(screen.model) + "-" + std::to_string(screen.serial);
}

bool Displays::isBuiltin(const platform::Screen& screen) { return displayID(screen).has_value() && screen.builtin; }

bool Displays::isUltrawide(const platform::Screen& screen) {
    // The whole frame, menu bar included: the panel's shape, not what is left of it.
    const Rect& frame = screen.frame;
    if (!(frame.h() > 0)) return false;
    return frame.w() / frame.h() >= ultrawideAspect;
}

std::optional<platform::Screen> Displays::screen(const std::string& key) const {
    for (auto& s : service_.screens()) {
        if (Displays::key(s) == key) return s;
    }
    return std::nullopt;
}

std::optional<platform::Screen> Displays::screen(const Point& point) const {
    // Half-open in both directions, so a point on a shared edge belongs to exactly
    // one display: the one to the right, or the one below.
    for (auto& s : service_.screens()) {
        if (mouseInRect(point, s.frame)) return s;
    }
    return std::nullopt;
}

std::optional<platform::Screen> Displays::screen(const Rect& rect) const {
    std::optional<platform::Screen> best;
    double bestArea = 0;
    for (auto& s : service_.screens()) {
        const auto common = intersection(s.frame, rect);
        const double area = common ? common->w() * common->h() : 0;
        // Strictly larger only: ties stay with the earlier display, and a rectangle
        // touching displays with zero area lands on none.
        if (area > bestArea) {
            bestArea = area;
            best = std::move(s);
        }
    }
    return best;
}

std::optional<std::pair<platform::Screen, ZoneLayout>> Displays::firstZonedScreen(const ConfigStore& store) const {
    const auto screens = service_.screens();
    // Ultrawide displays first: they are the ones the default configuration zones.
    std::vector<const platform::Screen*> ordered;
    ordered.reserve(screens.size());
    for (const auto& s : screens) {
        if (isUltrawide(s)) ordered.push_back(&s);
    }
    for (const auto& s : screens) {
        if (!isUltrawide(s)) ordered.push_back(&s);
    }
    for (const auto* s : ordered) {
        auto layout = store.layout(*s);
        if (layout && !layout->zones.empty()) return std::pair{*s, std::move(*layout)};
    }
    return std::nullopt;
}

} // namespace tessadex
