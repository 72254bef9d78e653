#pragma once
// The picture of one layout in the layout editor, as logic: where the grid lines,
// zones, numbers and the resize handle go for a canvas size, what a press at a
// point takes, and what the pointer's moves do to the layout. Moving and resizing
// snap to a 2.5 % grid, stay inside the display and write the layout through its
// binding only when the snapped rectangle changes, so a drag writes at most once
// per grid step. The keyboard does the same in single grid steps: the arrow keys
// select the nearest zone that way, with Ctrl they move the selected zone, with
// Ctrl+Shift they resize it. The view draws these values, forwards the pointer and
// the keys, and gives screen readers the canvas's description.
//
// Canvas points have their origin at the canvas's top left, y down, like the
// zones' unit rectangles.

#include "config/config_store.h"
#include "config/model.h"
#include "config/unit_rect.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessadex {

class ZoneCanvas {
public:
    static constexpr double grid = Geometry::grid;
    static constexpr double minSize = 0.05;
    // Points the pointer must move before a press on a zone moves it, or before a
    // press on the handle resizes.
    static constexpr double moveThreshold = 3;
    static constexpr double resizeThreshold = 1;
    static constexpr double handleDiameter = 16;
    static constexpr std::string_view handleTooltip = "Drag to resize";
    static constexpr std::string_view accessibleName = "Zones";
    static constexpr std::string_view keysHint =
        "Arrow keys select a zone; with Ctrl they move it, with Ctrl+Shift they resize it, in 2.5% steps.";

    // The layouts' grid: the rounding every zone made from a gesture or a window goes through.
    static double snap(double v) { return Geometry::snapToGrid(v); }

    struct Line {
        Point from;
        Point to;
        bool operator==(const Line&) const = default;
    };
    // The ten-by-ten grid: nine vertical lines, then nine horizontal ones.
    static std::vector<Line> gridLines(Size size);

    // One zone as drawn, in canvas points.
    struct ZoneView {
        Uuid id;
        std::string number; // the zone's position in the layout, from 1
        Rect frame;         // the zone's rectangle on the canvas
        Rect body;          // 3 points inside the frame, at least 6 × 6; all of it takes the pointer
        double numberSize;  // font size of the number
        bool selected;
        std::optional<Rect> handle; // the resize handle's circle, only on the selected zone
        bool operator==(const ZoneView&) const = default;
    };

    // What a press takes: the handle of the selected zone, a zone's body, or the
    // empty canvas (no zone).
    struct Hit {
        enum class Kind { background, zone, handle };
        Kind kind = Kind::background;
        std::optional<Uuid> zoneID;
        bool operator==(const Hit&) const = default;
    };

    ZoneCanvas(Binding<ZoneLayout> layout, Binding<std::optional<Uuid>> selectedZoneID);

    ZoneView zoneView(std::size_t index, const Zone& zone, Size size) const;
    // Every zone of the layout, back to front: later zones are drawn over earlier ones.
    std::vector<ZoneView> zoneViews(Size size) const;
    // Later zones take the pointer first where zones overlap.
    Hit hitTest(Point p, Size size) const;

    // The pointer over a canvas of the given size. A press that moves less than its
    // threshold before it is let go is a click: it selects the zone it took, or
    // clears the selection on the empty canvas.
    void pointerDown(Point p, Size size);
    void pointerMoved(Point p, Size size);
    void pointerUp(Point p, Size size);

    // The gestures' changes; the translation is the whole movement since the press,
    // in canvas points. Moving a zone selects it; resizing leaves the selection.
    void moveGestureChanged(const Uuid& id, Size size, Point translation);
    void resizeGestureChanged(const Uuid& id, Size size, Point translation);
    void gestureEnded();

    // The keyboard. An arrow selects the nearest zone that way, by the zones'
    // centres, or the first zone while none is selected. With Ctrl it moves the
    // selected zone one grid step, with Ctrl+Shift it makes it one step wider
    // (right) or narrower (left), taller (down) or shorter (up), by the same rules
    // as a drag. Answers whether the key was one of these.
    enum class Arrow { left, right, up, down };
    bool arrowKey(Arrow arrow, bool control, bool shift);
    // The zone an arrow selects; none in an empty layout or when no zone lies that way.
    std::optional<Uuid> zoneToward(Arrow arrow) const;

    // What a screen reader says of the canvas: the selected zone's number, position
    // and size ("Zone 2 of 3: x 37.5%, y 25.0%, width 25.0%, height 50.0%"), or the
    // keys while none is selected.
    std::string description() const;

    // The dragged zone's rectangle as it was when the drag began; none between drags.
    const std::optional<Rect>& dragStart() const { return dragStart_; }

private:
    struct Press {
        Point at;
        Hit hit;
        bool dragging = false; // the threshold was crossed: no longer a click
    };

    // Places the dragged zone from its start rectangle and the translation in unit
    // coordinates, and writes the layout when the zone's rectangle changes.
    template <typename Place> void dragChanged(const Uuid& id, Size size, Point translation, bool selects, Place place);
    // Where moving and resizing put a zone that started at `s`, changed by (dx, dy)
    // in unit coordinates: snapped to the grid, inside the display.
    static Rect moved(const Rect& s, double dx, double dy);
    static Rect resized(const Rect& s, double dx, double dy);
    // Replaces the selected zone's rectangle by place(rectangle) and writes the
    // layout if it changed.
    template <typename Place> void editSelected(Place place);

    Binding<ZoneLayout> layout_;
    Binding<std::optional<Uuid>> selectedZoneID_;
    std::optional<Rect> dragStart_;
    std::optional<Press> press_;
};

} // namespace tessadex
