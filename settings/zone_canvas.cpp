/*
 * Turns a layout's unit rectangles into canvas geometry, and pointer and key input back into
 * layout edits. A press is hit-tested once and keeps that target; later moves pass the whole
 * translation since the press to the gesture functions, which place the zone from its rectangle at
 * the start of the drag. Keyboard edits share the placing rules but start from the zone's current
 * rectangle. Layouts are edited as local copies and written back whole, while the selection has a
 * binding of its own.
 */
#include "settings/zone_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tessadex {

namespace {

constexpr double bodyInset = 3;
constexpr double smallestBody = 6;
constexpr double handleOffset = 6; // the handle sits this far right of and below the body's corner

// Left and top edges count, right and bottom ones do not, so a point on the border between two
// adjoining rectangles belongs to just one.
bool contains(const Rect& r, Point p) { return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY(); }

Point centre(const Rect& r) { return {r.minX() + r.w() / 2, r.minY() + r.h() / 2}; }

// Takes the width as the diameter, so the rectangle must be square, as the handle's is.
bool inCircle(const Rect& r, Point p) {
    const double radius = r.w() / 2;
    return std::hypot(p.x - (r.minX() + radius), p.y - (r.minY() + radius)) <= radius;
}

} // namespace

std::vector<ZoneCanvas::Line> ZoneCanvas::gridLines(Size size) {
    std::vector<Line> lines;
    // The outer edges get no line: a width of 400 gives x = 40, 80 and so on up to 360.
    for (int i = 1; i <= 9; ++i) {
        const double x = size.width * i / 10;
        lines.push_back({{x, 0}, {x, size.height}});
    }
    for (int i = 1; i <= 9; ++i) {
        const double y = size.height * i / 10;
        lines.push_back({{0, y}, {size.width, y}});
    }
    return lines;
}

ZoneCanvas::ZoneCanvas(Binding<ZoneLayout> layout, Binding<std::optional<Uuid>> selectedZoneID)
    : layout_(std::move(layout)), selectedZoneID_(std::move(selectedZoneID)) {}

ZoneCanvas::ZoneView ZoneCanvas::zoneView(std::size_t index, const Zone& zone, Size size) const {
    const Rect& r = zone.rect;
    const Rect frame{r.minX() * size.width, r.minY() * size.height, r.w() * size.width, r.h() * size.height};
    // A frame 8 points wide would leave 2 after both insets, so its body is 6 wide, centred. In a
    // frame under 6 points the body sticks out evenly on both sides.
    const double bodyWidth = std::max(smallestBody, frame.w() - 2 * bodyInset);
    const double bodyHeight = std::max(smallestBody, frame.h() - 2 * bodyInset);
    const Rect body{frame.minX() + (frame.w() - bodyWidth) / 2, frame.minY() + (frame.h() - bodyHeight) / 2, bodyWidth,
                    bodyHeight};
    const bool selected = selectedZoneID_.get() == zone.id;
    std::optional<Rect> handle;
    // The handle starts 10 points before the body's corner and ends 6 past it, so it can be taken
    // just outside the body too.
    if (selected)
        handle = Rect{body.maxX() - handleDiameter + handleOffset, body.maxY() - handleDiameter + handleOffset,
                      handleDiameter, handleDiameter};
    // The number's size is 22 % of the frame's shorter side, at least 12: a 200 by 100 frame gives
    // 22, a 40 by 40 one 12.
    return {zone.id,
            std::to_string(index + 1),
            frame,
            body,
            std::max(12.0, 0.22 * std::min(frame.w(), frame.h())),
            selected,
            handle};
}

std::vector<ZoneCanvas::ZoneView> ZoneCanvas::zoneViews(Size size) const {
    const ZoneLayout layout = layout_.get();
    std::vector<ZoneView> views;
    for (std::size_t i = 0; i < layout.zones.size(); ++i) views.push_back(zoneView(i, layout.zones[i], size));
    return views;
}

ZoneCanvas::Hit ZoneCanvas::hitTest(Point p, Size size) const {
    const auto views = zoneViews(size);
    for (auto view = views.rbegin(); view != views.rend(); ++view) {
        // The handle belongs to its zone's view: over that zone's body, under later zones.
        if (view->handle && inCircle(*view->handle, p)) return {Hit::Kind::handle, view->id};
        if (contains(view->body, p)) return {Hit::Kind::zone, view->id};
    }
    return {};
}

void ZoneCanvas::pointerDown(Point p, Size size) {
    // A press whose release never came ends with the new one.
    gestureEnded();
    press_ = Press{p, hitTest(p, size)};
}

void ZoneCanvas::pointerMoved(Point p, Size size) {
    if (!press_) return;
    const Point t{p.x - press_->at.x, p.y - press_->at.y};
    const Hit hit = press_->hit;
    const double threshold = hit.kind == Hit::Kind::handle ? resizeThreshold : moveThreshold;
    // Once set, this stays set: coming back within the threshold moves the zone back instead of
    // making the press a click again.
    if (std::hypot(t.x, t.y) >= threshold) press_->dragging = true;
    if (!press_->dragging) return;
    if (hit.kind == Hit::Kind::zone) moveGestureChanged(*hit.zoneID, size, t);
    if (hit.kind == Hit::Kind::handle) resizeGestureChanged(*hit.zoneID, size, t);
}

void ZoneCanvas::pointerUp(Point p, Size size) {
    if (!press_) return;
    // The release point counts as a last move, so a quick drag with no move reported before it
    // still takes effect.
    pointerMoved(p, size);
    const Press press = *std::exchange(press_, std::nullopt);
    if (press.dragging) {
        gestureEnded();
        return;
    }
    selectedZoneID_.set(press.hit.zoneID);
}

// Placing from the drag's first rectangle, not the current one, keeps snapping errors from adding
// up between moves. The start is recorded at the first change after the threshold and holds until
// gestureEnded clears it.
template <typename Place>
void ZoneCanvas::dragChanged(const Uuid& id, Size size, Point translation, bool selects, Place place) {
    if (size.width <= 0 || size.height <= 0) return;
    ZoneLayout layout = layout_.get();
    const auto zone = std::find_if(layout.zones.begin(), layout.zones.end(), [&](const Zone& z) { return z.id == id; });
    if (zone == layout.zones.end()) return; // gone, say by another edit: the rest of the drag does nothing
    if (!dragStart_) {
        dragStart_ = zone->rect;
        if (selects) selectedZoneID_.set(id);
    }
    // On a canvas 400 points wide, 20 points to the right become 0.05, two grid steps.
    const Rect next = place(*dragStart_, translation.x / size.width, translation.y / size.height);
    if (next == zone->rect) return;
    zone->rect = next;
    layout_.set(layout);
}

// The size never changes here. A zone 0.33 wide at x 0.6, moved by 0.2, snaps to 0.8 and is then
// held at 0.67.
Rect ZoneCanvas::moved(const Rect& s, double dx, double dy) {
    // Snapping before clamping lets a zone whose size is off the grid lie flush with
    // the right or bottom edge.
    const double x = std::min(1 - s.w(), std::max(0.0, snap(s.minX() + dx)));
    const double y = std::min(1 - s.h(), std::max(0.0, snap(s.minY() + dy)));
    return Rect{x, y, s.w(), s.h()};
}

// The top left corner stays put. For a zone at x 0.7 and 0.2 wide, a dx of 0.25 asks for 0.45 but
// gets 0.3.
Rect ZoneCanvas::resized(const Rect& s, double dx, double dy) {
    // The border limit comes last: near the right or bottom edge a zone keeps what
    // room is left, even below the minimum size.
    const double w = std::min(1 - s.minX(), std::max(minSize, snap(s.w() + dx)));
    const double h = std::min(1 - s.minY(), std::max(minSize, snap(s.h() + dy)));
    return Rect{s.minX(), s.minY(), w, h};
}

void ZoneCanvas::moveGestureChanged(const Uuid& id, Size size, Point translation) {
    dragChanged(id, size, translation, true, moved);
}

void ZoneCanvas::resizeGestureChanged(const Uuid& id, Size size, Point translation) {
    dragChanged(id, size, translation, false, resized);
}

void ZoneCanvas::gestureEnded() { dragStart_ = std::nullopt; }

std::optional<Uuid> ZoneCanvas::zoneToward(Arrow arrow) const {
    const ZoneLayout layout = layout_.get();
    const auto selected = std::find_if(layout.zones.begin(), layout.zones.end(),
                                       [&](const Zone& z) { return z.id == selectedZoneID_.get(); });
    // A selected id that is no longer in the layout counts as no selection.
    if (selected == layout.zones.end())
        return layout.zones.empty() ? std::nullopt : std::optional(layout.zones.front().id);
    const Point from = centre(selected->rect);
    std::optional<Uuid> nearest;
    double nearestDistance = 0;
    for (const Zone& zone : layout.zones) {
        const Point to = centre(zone.rect);
        const double dx = to.x - from.x;
        const double dy = to.y - from.y;
        // How far the centre lies in the arrow's direction; y grows downwards, so up negates dy.
        // The selected zone itself gives 0 and is skipped.
        const double ahead = arrow == Arrow::left ? -dx : arrow == Arrow::right ? dx : arrow == Arrow::up ? -dy : dy;
        // Centres a rounding error apart are level, not ahead.
        if (!(ahead > 1e-9)) continue;
        const double distance = std::hypot(dx, dy);
        // Distance is the straight line, so a centre 0.2 right and 0.1 down beats one 0.3 straight
        // right. On a tie the earlier zone stays.
        if (!nearest || distance < nearestDistance) {
            nearest = zone.id;
            nearestDistance = distance;
        }
    }
    return nearest;
}

template <typename Place> void ZoneCanvas::editSelected(Place place) {
    ZoneLayout layout = layout_.get();
    const auto zone = std::find_if(layout.zones.begin(), layout.zones.end(),
                                   [&](const Zone& z) { return z.id == selectedZoneID_.get(); });
    if (zone == layout.zones.end()) return;
    const Rect next = place(zone->rect);
    if (next == zone->rect) return;
    zone->rect = next;
    layout_.set(layout);
}

bool ZoneCanvas::arrowKey(Arrow arrow, bool control, bool shift) {
    const double dx = arrow == Arrow::left ? -grid : arrow == Arrow::right ? grid : 0;
    const double dy = arrow == Arrow::up ? -grid : arrow == Arrow::down ? grid : 0;
    if (!control && !shift) {
        if (const auto next = zoneToward(arrow)) selectedZoneID_.set(next);
    } else if (control && !shift) {
        // Each key press starts afresh from the stored rectangle: x 0.33 plus one step is 0.355,
        // which is snapped before it is written.
        editSelected([&](const Rect& r) { return moved(r, dx, dy); });
    } else if (control && shift) {
        editSelected([&](const Rect& r) { return resized(r, dx, dy); });
    } else {
        return false;
    }
    // The key counts as handled even if it changed nothing, as when no zone lies that way.
    return true;
}

std::string ZoneCanvas::description() const {
    const ZoneLayout layout = layout_.get();
    const auto selected = std::find_if(layout.zones.begin(), layout.zones.end(),
                                       [&](const Zone& z) { return z.id == selectedZoneID_.get(); });
    if (selected == layout.zones.end()) return "No zone selected. " + std::string(keysHint);
    const Rect& r = selected->rect;
    char text[160];
    std::snprintf(text, sizeof text, "Zone %zu of %zu: x %.1f%%, y %.1f%%, width %.1f%%, height %.1f%%",
                  static_cast<std::size_t>(selected - layout.zones.begin()) + 1, layout.zones.size(), r.minX() * 100,
                  r.minY() * 100, r.w() * 100, r.h() * 100);
    return text;
}

} // namespace tessadex
