/*
 * Holds the ready-made layouts as named recipes for zone rectangles and turns a recipe into a
 * layout. Rectangles are fractions of a unit square, with x and y at the top left of each zone's
 * span. The table keeps functions, and layout runs one on each call to give every zone its own
 * identifier.
 */
#include "config/layout_templates.h"

namespace tessadex::LayoutTemplates {

std::vector<Rect> columns(const std::vector<double>& fractions) {
    std::vector<Rect> rects;
    double x = 0;
    for (size_t i = 0; i < fractions.size(); ++i) {
        // Taking the remainder absorbs rounding and any shortfall: 0.3 and 0.4 leave about 0.3,
        // while fractions of 0.5 and 0.2 give widths of 0.5 and 0.5.
        const double w = i + 1 == fractions.size() ? 1 - x : fractions[i];
        rects.push_back({x, 0, w, 1});
        x += fractions[i];
    }
    return rects;
}

const std::vector<Template>& all() {
    // Both helpers capture by value, since the stored functions outlive the arguments.
    auto cols = [](std::vector<double> fractions) { return [fractions] { return columns(fractions); }; };
    auto fixed = [](std::vector<Rect> rects) { return [rects] { return rects; }; };
    static const std::vector<Template> templates{
        {"Wide Centre 25/50/25", cols({0.25, 0.5, 0.25})},
        {"Wide Centre 20/60/20", cols({0.2, 0.6, 0.2})},
        {"Columns 30/40/30", cols({0.3, 0.4, 0.3})},
        {"Thirds", cols({1.0 / 3, 1.0 / 3, 1.0 / 3})},
        {"Halves", cols({0.5, 0.5})},
        {"Quarters (Columns)", cols({0.25, 0.25, 0.25, 0.25})},
        {"Grid 2×2", fixed({{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}})},
        {"Centre + Stacked Sides", fixed({{0, 0, 0.25, 0.5},
                                          {0, 0.5, 0.25, 0.5},
                                          {0.25, 0, 0.5, 1},
                                          {0.75, 0, 0.25, 0.5},
                                          {0.75, 0.5, 0.25, 0.5}})},
        {"Main + Stack", fixed({{0, 0, 0.6, 1}, {0.6, 0, 0.4, 0.5}, {0.6, 0.5, 0.4, 0.5}})},
    };
    return templates;
}

// Exact, case-sensitive match; the result is a copy of the table's entry.
std::optional<Template> named(std::string_view name) {
    for (const auto& t : all())
        if (t.name == name) return t;
    return std::nullopt;
}

ZoneLayout layout(const Template& t, const std::optional<std::string>& name) {
    ZoneLayout l;
    // Only an absent name falls back to the template's; an empty string is kept.
    l.name = name.value_or(t.name);
    for (const Rect& r : t.make()) l.zones.push_back(Zone{Uuid::random(), r});
    return l;
}

} // namespace tessadex::LayoutTemplates
