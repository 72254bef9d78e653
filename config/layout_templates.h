#pragma once
// The nine ready-made layouts.

#include "config/model.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessadex::LayoutTemplates {

struct Template {
    std::string name;
    std::function<std::vector<Rect>()> make; // the zones' rectangles, in zone order
};

const std::vector<Template>& all();
std::optional<Template> named(std::string_view name);
// A new layout with fresh identifiers, named `name` or else after the template.
ZoneLayout layout(const Template& t, const std::optional<std::string>& name = std::nullopt);
// Columns of the given widths; the last one ends exactly at 1.
std::vector<Rect> columns(const std::vector<double>& fractions);

} // namespace tessadex::LayoutTemplates
