/*
 * Draws the frame and label of a shared zone and shows them in one reusable panel. Each show
 * stores the label, enlarges the zone by the outset and draws from a local origin of 0, 0, so the
 * drawing depends on the zone's size but not its place.
 */
#include "share/share_border.h"

namespace tessadex {

namespace {
const platform::Colour red{platform::ColourName::systemRed, 0.9};
}

platform::Drawing ShareBorderView::draw(const Rect& bounds, const platform::TextMeasurer& measurer) const {
    platform::Drawing drawing;
    // Inset by 2 with a 4-point line: from the panel's edge (3 outside the zone) to 1 inside it.
    const Rect line{bounds.minX() + 2, bounds.minY() + 2, bounds.w() - 4, bounds.h() - 4};
    drawing.shapes.push_back(platform::Stroke{line, 8, red, 4});

    const std::string text = "\u25CF " + label;
    const platform::Font font{12, platform::FontWeight::semibold};
    const Size size = measurer.measure(text, font);
    // The pill grows with its text, 8 points at either side and 3 above and below: text measured
    // at 100 by 15 gives 116 by 21.
    const Rect pill{bounds.minX() + 12, bounds.minY() + 8, size.width + 16, size.height + 6};
    drawing.shapes.push_back(platform::Fill{pill, pill.height / 2, red});
    drawing.shapes.push_back(platform::Text{text, {pill.x + 8, pill.y + 3}, font, {platform::ColourName::white, 1}});
    return drawing;
}

ShareBorder::ShareBorder(platform::PanelService& panels) : panels_(panels) {}

void ShareBorder::show(const Rect& around, const std::string& label) {
    if (!border_) border_ = panels_.createBorder();
    view_.label = label;
    const Rect panel = tessadex::outset(around, outset);
    border_->show(around, outset, view_.draw(Rect{0, 0, panel.w(), panel.h()}, panels_));
}

void ShareBorder::hide() {
    if (border_) border_->hide();
}

} // namespace tessadex
