#pragma once
// The editor of one layout, as logic: its name, the preview shape, the zone canvas,
// the zone commands (add, split in halves, delete) with their enabling rules, and
// the status line. Every change is written through the layout's binding.

#include "config/config_json.h"
#include "config/config_store.h"
#include "config/model.h"
#include "settings/zone_canvas.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessadex {

class LayoutEditor {
public:
    struct Aspect {
        std::string_view label;
        double ratio; // width : height
    };
    static constexpr std::array<Aspect, 4> aspects{{
        {"16:10", 1.6},
        {"16:9", 16.0 / 9},
        {"21:9", 21.0 / 9},
        {"32:9", 32.0 / 9},
    }};

    // A quarter of the display wide, half of it high, centred.
    static constexpr Rect newZoneRect{0.375, 0.25, 0.25, 0.5};

    static constexpr std::string_view namePlaceholder = "Layout name";
    // The name field's length in UTF-16 units. One unit is at most three bytes of
    // UTF-8, so any name that fits is one the configuration file can hold.
    static constexpr int nameMaxLength = static_cast<int>(ConfigJSON::Limits::stringBytes / 3);
    static constexpr std::string_view previewLabel = "Preview";
    static constexpr std::string_view addZoneLabel = "Add Zone";
    static constexpr std::string_view splitVerticalLabel = "Split \u25EB";
    static constexpr std::string_view splitVerticalTooltip = "Split the selected zone into left and right";
    static constexpr std::string_view splitHorizontalLabel = "Split \u229F";
    static constexpr std::string_view splitHorizontalTooltip = "Split the selected zone into top and bottom";
    static constexpr std::string_view deleteZoneLabel = "Delete Zone";
    static constexpr std::string_view hint =
        "Click a zone to select it. Drag to move, drag the corner to resize. Snaps to 2.5%.";

    LayoutEditor(Binding<ZoneLayout> layout, Binding<std::optional<Uuid>> selectedZoneID);
    LayoutEditor(const LayoutEditor&) = delete;
    LayoutEditor& operator=(const LayoutEditor&) = delete;

    std::string name() const { return layout_.get().name; }
    // Any text, an empty one too, is stored as typed.
    void setName(const std::string& name);

    double aspect() const { return aspect_; }
    void setAspect(double ratio) { aspect_ = ratio; }
    // The largest canvas of the preview's shape that fits in the space.
    Size canvasSize(Size available) const;
    ZoneCanvas& canvas() { return canvas_; }

    // The selected zone's position in the layout; none when no zone of it is selected.
    std::optional<std::size_t> selectedIndex() const;

    void addZone();
    // Splits the selected zone into left and right halves (vertical) or top and
    // bottom ones; the first half is snapped to the grid, the second takes the rest.
    void split(bool vertical);
    void deleteZone();

    bool canSplit() const { return selectedIndex().has_value(); }
    bool canDeleteZone() const;

    // The hint, or the selected zone's readout.
    std::string status() const;
    // "x 37.5%  y 25.0%  w 25.0%  h 50.0%"
    static std::string readout(const Rect& r);

private:
    Binding<ZoneLayout> layout_;
    Binding<std::optional<Uuid>> selectedZoneID_;
    double aspect_ = 21.0 / 9;
    ZoneCanvas canvas_;
};

} // namespace tessadex
