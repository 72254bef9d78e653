/*
 * Composes the overlay picture as a flat list of shapes, back to front: a dimming fill, the zones
 * with their numbers, then the highlight with its joined label. Label text is measured in its
 * final font first, so that it can be centred in its rectangle.
 */
#include "drag/zone_overlay_view.h"

#include <algorithm>

namespace tessadex {

namespace {
using platform::Colour;
using platform::ColourName;

constexpr double cornerRadius = 10;

platform::Text centredLabel(const std::string& text, const Rect& rect, double alpha,
                            const platform::TextMeasurer& measurer) {
    const platform::Font font{ZoneOverlayView::labelFontSize(rect), platform::FontWeight::semibold};
    const Size size = measurer.measure(text, font);
    const double midX = rect.minX() + rect.w() / 2;
    const double midY = rect.minY() + rect.h() / 2;
    return platform::Text{text, {midX - size.width / 2, midY - size.height / 2}, font, {ColourName::white, alpha}};
}
} // namespace

double ZoneOverlayView::labelFontSize(const Rect& rect) {
    // A 400 by 300 rectangle gives 300 * 0.18 = 54; a smaller side of 50 would give 9 and is
    // raised to 18, one of 800 would give 144 and is cut to 64.
    return std::clamp(std::min(rect.w(), rect.h()) * 0.18, 18.0, 64.0);
}

platform::Drawing ZoneOverlayView::draw(const Rect& bounds, const platform::TextMeasurer& measurer) const {
    platform::Drawing drawing;
    auto& shapes = drawing.shapes;
    shapes.push_back(platform::Fill{bounds, 0, {ColourName::black, 0.12}});
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const Rect& zone = zones[i];
        shapes.push_back(platform::Fill{zone, cornerRadius, {ColourName::white, 0.06}});
        shapes.push_back(platform::Stroke{zone, cornerRadius, {ColourName::white, 0.45}, 2});
        // Zones under the highlight show their numbers in its label instead.
        const auto index = static_cast<std::int64_t>(i);
        if (!highlighted.contains(index))
            shapes.push_back(centredLabel(std::to_string(index + 1), zone, 0.55, measurer));
    }
    if (highlight) {
        shapes.push_back(platform::Fill{*highlight, cornerRadius, {ColourName::accent, 0.3}});
        shapes.push_back(platform::Stroke{*highlight, cornerRadius, {ColourName::accent, 0.95}, 3});
        std::string label;
        // The set iterates in ascending order, so indices 1 and 0 read 1 + 2 however they were
        // inserted.
        for (std::int64_t index : highlighted) label += (label.empty() ? "" : " + ") + std::to_string(index + 1);
        shapes.push_back(centredLabel(label, *highlight, 0.95, measurer));
    }
    return drawing;
}

} // namespace tessadex
