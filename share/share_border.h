#pragma once
// The red frame round a shared zone, with a "● Sharing zone N" pill in its top-left
// corner: a click-through panel slightly larger than the zone.

#include "platform/panels.h"
#include "platform/types.h"

#include <memory>
#include <string>

namespace tessadex {

class ShareBorderView {
public:
    std::string label;

    // The drawing for a view of these bounds.
    platform::Drawing draw(const Rect& bounds, const platform::TextMeasurer& measurer) const;
};

class ShareBorder {
public:
    // The panel reaches this far beyond the zone on every side.
    static constexpr double outset = 3;

    explicit ShareBorder(platform::PanelService& panels);

    // The panel is made by the first show and reused.
    void show(const Rect& around, const std::string& label);
    void hide();

private:
    platform::PanelService& panels_;
    std::unique_ptr<platform::Border> border_;
    ShareBorderView view_;
};

} // namespace tessadex
