#pragma once
// Display identity: stable keys, the built-in and ultrawide tests, and look-ups of
// the connected displays by key, point and window frame.
// Beside the store: the store files layouts under these keys, and the look-ups read
// the store's layouts.

#include "config/model.h"
#include "platform/displays.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tessadex {

class ConfigStore;

class Displays {
public:
    static constexpr double ultrawideAspect = 2.0;

    static std::optional<std::uint32_t> displayID(const platform::Screen& screen);
    static std::string key(const platform::Screen& screen);
    static bool isBuiltin(const platform::Screen& screen);
    static bool isUltrawide(const platform::Screen& screen);

    explicit Displays(const platform::DisplayService& service) : service_(service) {}

    std::optional<platform::Screen> screen(const std::string& key) const; // by key
    std::optional<platform::Screen> screen(const Point& point) const;     // containing a point
    std::optional<platform::Screen> screen(const Rect& rect) const;       // holding most of a rectangle

    // The display that gets windows when nothing names one: ultrawide displays first,
    // the first whose layout has zones.
    std::optional<std::pair<platform::Screen, ZoneLayout>> firstZonedScreen(const ConfigStore& store) const;

private:
    const platform::DisplayService& service_;
};

} // namespace tessadex
