#pragma once
// A store on the simulated desktop holding one layout under test, the zone
// selection the editor and canvas share, and a count of the store's edits.

#include "config/config_store.h"
#include "platform/sim/sim_desktop.h"
#include "support/printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tessadex::testing_support {

class LayoutUnderTest : public ::testing::Test {
protected:
    LayoutUnderTest() {
        counting = desktop.notifications.observe(tessadexConfigChanged, [this] { ++edits; });
    }

    // Adds a layout with zones of these rectangles; the edit count starts afresh.
    Binding<ZoneLayout> layoutWith(const std::vector<Rect>& rects) {
        ZoneLayout layout{Uuid::random(), "Under test", {}};
        for (const Rect& r : rects) layout.zones.push_back({Uuid::random(), r});
        store.update([&](TessadexConfig& c) { c.layouts.push_back(layout); });
        layoutID = layout.id;
        edits = 0;
        return *store.layoutBinding(layoutID);
    }

    // The layout as the store holds it now.
    ZoneLayout layout() const {
        const auto& layouts = store.config().layouts;
        const auto found =
            std::find_if(layouts.begin(), layouts.end(), [&](const auto& l) { return l.id == layoutID; });
        if (found == layouts.end()) throw std::runtime_error("the layout under test is gone");
        return *found;
    }
    std::vector<Rect> rects() const {
        std::vector<Rect> result;
        for (const auto& zone : layout().zones) result.push_back(zone.rect);
        return result;
    }
    Uuid zoneID(std::size_t index) const { return layout().zones.at(index).id; }

    void removeZone(const Uuid& id) {
        store.update([&](TessadexConfig& c) {
            for (auto& l : c.layouts) std::erase_if(l.zones, [&](const Zone& z) { return z.id == id; });
        });
    }

    sim::SimDesktop desktop;
    ConfigStore store{desktop.platform};
    Uuid layoutID;
    int edits = 0; // real changes the store announced
    platform::Subscription counting;
    std::optional<Uuid> selected;
    Binding<std::optional<Uuid>> selection{[this] { return selected; },
                                           [this](const std::optional<Uuid>& id) { selected = id; }};
};

} // namespace tessadex::testing_support
