#include "settings/layouts_tab.h"

#include <algorithm>

namespace tessadex {

namespace {

std::optional<Uuid> firstLayoutID(const TessadexConfig& c) {
    if (c.layouts.empty()) return std::nullopt;
    return c.layouts.front().id;
}

} // namespace

LayoutsTab::LayoutsTab(ConfigStore& store) : store_(store) {}

std::vector<LayoutsTab::Row> LayoutsTab::rows() const {
    std::vector<Row> rows;
    for (const auto& layout : store_.config().layouts)
        rows.push_back({layout.id, layout.name, std::to_string(layout.zones.size())});
    return rows;
}

void LayoutsTab::appear() {
    // A selection already made stays, even one that names no layout any more.
    if (!selectedLayoutID_) selectLayout(firstLayoutID(store_.config()));
}

void LayoutsTab::selectLayout(const std::optional<Uuid>& id) {
    if (id == selectedLayoutID_) return;
    selectedLayoutID_ = id;
    selectedZoneID_ = std::nullopt;
}

LayoutEditor* LayoutsTab::editor() {
    if (!selectedLayoutID_ || !store_.layout(selectedLayoutID_)) {
        editor_.reset();
        return nullptr;
    }
    if (!editor_ || editorLayoutID_ != *selectedLayoutID_) {
        editor_ = std::make_unique<LayoutEditor>(*store_.layoutBinding(*selectedLayoutID_),
                                                 Binding<std::optional<Uuid>>{
                                                     [this] { return selectedZoneID_; },
                                                     [this](const std::optional<Uuid>& id) { selectedZoneID_ = id; },
                                                 });
        editorLayoutID_ = *selectedLayoutID_;
    }
    return editor_.get();
}

void LayoutsTab::addLayout(const LayoutTemplates::Template& t) {
    // Named exactly like the template: names need not be unique.
    const ZoneLayout layout = LayoutTemplates::layout(t);
    store_.update([&](TessadexConfig& c) { c.layouts.push_back(layout); });
    selectLayout(layout.id);
}

void LayoutsTab::duplicateSelected() {
    const auto source = store_.layout(selectedLayoutID_);
    if (!source) return;
    // New identifiers throughout, so nothing that names the source names the copy.
    ZoneLayout copy{Uuid::random(), source->name + std::string(copySuffix), {}};
    for (const auto& zone : source->zones) copy.zones.push_back({Uuid::random(), zone.rect});
    store_.update([&](TessadexConfig& c) { c.layouts.push_back(copy); });
    selectLayout(copy.id);
}

bool LayoutsTab::canDelete() const { return selectedLayoutID_ && store_.config().layouts.size() >= 2; }

void LayoutsTab::answerDelete(bool confirmed) {
    if (confirmed) deleteSelected();
    confirmDelete_ = false;
}

void LayoutsTab::deleteSelected() {
    if (!selectedLayoutID_) return;
    const Uuid id = *selectedLayoutID_;
    if (store_.config().layouts.size() < 2) return; // the last layout stays
    store_.update([&](TessadexConfig& c) {
        std::erase_if(c.layouts, [&](const ZoneLayout& l) { return l.id == id; });
        // Assignments are written in upper case; one in another case names no layout
        // already and goes at the next start's normalisation.
        const std::string text = id.string();
        std::erase_if(c.displayAssignments, [&](const auto& entry) { return entry.second == text; });
        if (c.defaultUltrawideLayoutID == id) c.defaultUltrawideLayoutID = firstLayoutID(c);
        if (c.defaultOtherLayoutID == id) c.defaultOtherLayoutID = std::nullopt;
        // Rules name zone numbers, not layouts: they stay as they are.
    });
    selectLayout(firstLayoutID(store_.config()));
}

} // namespace tessadex
