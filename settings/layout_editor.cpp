/*
 * Edits one layout through two bindings, one for the layout and one for the selected zone's id,
 * both shared with the canvas. Each command changes a local copy of the layout and sets the whole
 * copy back. Splitting and deleting first turn the selected id into a position, looked up afresh
 * on each call, and do nothing when it names no zone.
 */
#include "settings/layout_editor.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tessadex {

LayoutEditor::LayoutEditor(Binding<ZoneLayout> layout, Binding<std::optional<Uuid>> selectedZoneID)
    : layout_(std::move(layout)), selectedZoneID_(std::move(selectedZoneID)), canvas_(layout_, selectedZoneID_) {}

void LayoutEditor::setName(const std::string& name) {
    ZoneLayout layout = layout_.get();
    layout.name = name;
    layout_.set(layout);
}

Size LayoutEditor::canvasSize(Size available) const {
    // Written as !(x > 0) so that NaN is turned away along with zero and negatives. At 21:9, a
    // space of 1000 by 300 gives min(1000, 700), so 700 by 300.
    if (!(aspect_ > 0) || !(available.width > 0) || !(available.height > 0)) return {};
    const double width = std::min(available.width, available.height * aspect_);
    return {width, width / aspect_};
}

std::optional<std::size_t> LayoutEditor::selectedIndex() const {
    const auto selected = selectedZoneID_.get();
    if (!selected) return std::nullopt;
    const auto zones = layout_.get().zones;
    const auto found = std::find_if(zones.begin(), zones.end(), [&](const Zone& z) { return z.id == *selected; });
    if (found == zones.end()) return std::nullopt;
    return static_cast<std::size_t>(found - zones.begin());
}

void LayoutEditor::addZone() {
    ZoneLayout layout = layout_.get();
    const Zone zone{Uuid::random(), newZoneRect};
    layout.zones.push_back(zone);
    layout_.set(layout);
    // Set after the layout, so the selection names a zone already written there.
    selectedZoneID_.set(zone.id);
}

void LayoutEditor::split(bool vertical) {
    const auto i = selectedIndex();
    if (!i) return;
    ZoneLayout layout = layout_.get();
    const Rect r = layout.zones[*i].rect;
    Rect first;
    Rect second;
    if (vertical) {
        // A zone at x 0.375 and 0.25 wide becomes two pieces 0.125 wide, at 0.375 and 0.5.
        const double half = ZoneCanvas::snap(r.w() * 0.5);
        first = {r.minX(), r.minY(), half, r.h()};
        second = {r.minX() + half, r.minY(), r.w() - half, r.h()};
    } else {
        const double half = ZoneCanvas::snap(r.h() * 0.5);
        first = {r.minX(), r.minY(), r.w(), half};
        second = {r.minX(), r.minY() + half, r.w(), r.h() - half};
    }
    // Checked before the first write, so a piece that is too small leaves the layout untouched.
    for (const Rect& piece : {first, second})
        if (piece.w() < ZoneCanvas::minSize || piece.h() < ZoneCanvas::minSize) return;
    // Two edits, as the user sees them: the zone shrinks, then the new piece appears.
    layout.zones[*i].rect = first;
    layout_.set(layout);
    // The first piece keeps the zone's id and with it the selection. The second gets a new id and
    // the next place, moving later zones up one.
    layout.zones.insert(layout.zones.begin() + static_cast<std::ptrdiff_t>(*i) + 1, Zone{Uuid::random(), second});
    layout_.set(layout);
}

bool LayoutEditor::canDeleteZone() const { return selectedIndex() && layout_.get().zones.size() >= 2; }

void LayoutEditor::deleteZone() {
    const auto i = selectedIndex();
    if (!i) return;
    ZoneLayout layout = layout_.get();
    if (layout.zones.size() < 2) return; // a layout's last zone stays
    layout.zones.erase(layout.zones.begin() + static_cast<std::ptrdiff_t>(*i));
    layout_.set(layout);
    // The old id names no zone now.
    selectedZoneID_.set(std::nullopt);
}

std::string LayoutEditor::status() const {
    const auto i = selectedIndex();
    if (!i) return std::string(hint);
    return readout(layout_.get().zones[*i].rect);
}

std::string LayoutEditor::readout(const Rect& r) {
    char text[128];
    std::snprintf(text, sizeof text, "x %.1f%%  y %.1f%%  w %.1f%%  h %.1f%%", r.minX() * 100, r.minY() * 100,
                  r.w() * 100, r.h() * 100);
    return text;
}

} // namespace tessadex
