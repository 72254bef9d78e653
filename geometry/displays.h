#pragma once
// Display identity: stable keys, the built-in and ultrawide tests, and look-ups of
// the connected displays by key, point and window frame.

#include "config/model.h"
#include "platform/displays.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tessadex {

class ConfigStore;

namespace Displays {

inline constexpr double ultrawideAspect = 2.0;

std::optional<std::uint32_t> displayID(const platform::Screen& screen);
std::string key(const platform::Screen& screen);
bool isBuiltin(const platform::Screen& screen);
bool isUltrawide(const platform::Screen& screen);

std::optional<platform::Screen> screen(const std::string& key);  // by key
std::optional<platform::Screen> screen(const Point& point);       // containing a point, screen space
std::optional<platform::Screen> screen(const Rect& rect);         // holding most of a rectangle

// The display that gets windows when nothing names one: ultrawide displays first,
// the first whose layout has zones.
std::optional<std::pair<platform::Screen, ZoneLayout>> firstZonedScreen(const ConfigStore& store);
std::optional<std::pair<platform::Screen, ZoneLayout>> firstZonedScreen();

} // namespace Displays
} // namespace tessadex
