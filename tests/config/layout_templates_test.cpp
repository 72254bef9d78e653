/*
 * Pins down the built-in layout templates: their names and order, the exact rectangles they make,
 * and the layouts built from them, up to the default configuration. Rectangles are fractions of a
 * display, compared as doubles without tolerance, so a change in how an edge is computed shows up
 * here even when it is far below a pixel.
 */
#include "config/config_store.h"
#include "config/layout_templates.h"

#include <gtest/gtest.h>

using namespace tessadex;

TEST(LayoutTemplates, ListInOrderWithExactZones) {
    const auto& all = LayoutTemplates::all();
    std::vector<std::string> names;
    for (const auto& t : all) names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Wide Centre 25/50/25", "Wide Centre 20/60/20", "Columns 30/40/30",
                                               "Thirds", "Halves", "Quarters (Columns)", "Grid 2×2",
                                               "Centre + Stacked Sides", "Main + Stack"}));
    auto zones = [](const char* name) { return LayoutTemplates::named(name)->make(); };
    // The last column's width is 1 minus its left edge, rounding included: 1 - 0.8 is
    // 0.19999999999999996 rather than 0.2, and so the right edge comes out at exactly 1.
    EXPECT_EQ(zones("Wide Centre 20/60/20")[2], (Rect{0.8, 0, 0.19999999999999996, 1}));
    EXPECT_EQ(zones("Columns 30/40/30")[2], (Rect{0.7, 0, 0.30000000000000004, 1}));
    EXPECT_EQ(zones("Thirds")[2], (Rect{2.0 / 3, 0, 0.33333333333333337, 1}));
    EXPECT_EQ(
        zones("Centre + Stacked Sides"),
        (std::vector<Rect>{
            {0, 0, 0.25, 0.5}, {0, 0.5, 0.25, 0.5}, {0.25, 0, 0.5, 1}, {0.75, 0, 0.25, 0.5}, {0.75, 0.5, 0.25, 0.5}}));
    EXPECT_EQ(zones("Grid 2×2")[3], (Rect{0.5, 0.5, 0.5, 0.5}));
}

TEST(LayoutTemplates, ColumnTemplatesTileTheWidthExactly) {
    for (const char* name : {"Wide Centre 25/50/25", "Wide Centre 20/60/20", "Columns 30/40/30", "Thirds", "Halves",
                             "Quarters (Columns)"}) {
        SCOPED_TRACE(name);
        auto rects = LayoutTemplates::named(name)->make();
        // The running right edge: each column must start at the exact double where the one before
        // it ended.
        double x = 0;
        for (const Rect& r : rects) {
            EXPECT_EQ(r.x, x);
            EXPECT_EQ(r.y, 0);
            EXPECT_EQ(r.height, 1);
            x = r.x + r.width;
        }
        EXPECT_EQ(rects.back().x + rects.back().width, 1.0);
    }
    // The last column takes whatever width is left, so a lone 0.5 still fills the display; no
    // fractions give no columns.
    EXPECT_EQ(LayoutTemplates::columns({0.5}), (std::vector<Rect>{{0, 0, 1, 1}}));
    EXPECT_TRUE(LayoutTemplates::columns({}).empty());
}

TEST(LayoutTemplates, NamedComparesExactlyAndLayoutsGetFreshIdentifiers) {
    EXPECT_TRUE(LayoutTemplates::named("Thirds"));
    EXPECT_FALSE(LayoutTemplates::named("thirds"));
    const auto t = *LayoutTemplates::named("Main + Stack");
    ZoneLayout a = LayoutTemplates::layout(t), b = LayoutTemplates::layout(t);
    EXPECT_EQ(a.name, "Main + Stack");
    ASSERT_EQ(a.zones.size(), 3u);
    EXPECT_EQ(a.zones[1].rect, (Rect{0.6, 0, 0.4, 0.5}));
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a.zones[0].id, b.zones[0].id);
    // Names and rectangles come from the same template, so the identifiers alone make the two
    // layouts differ.
    EXPECT_NE(a, b);
    EXPECT_EQ(LayoutTemplates::layout(t, "Mine").name, "Mine");
}

TEST(DefaultConfig, SixTemplateLayoutsWithTheFirstForUltrawide) {
    TessadexConfig c = ConfigStore::defaultConfig();
    std::vector<std::string> names;
    for (const auto& l : c.layouts) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Wide Centre 25/50/25", "Wide Centre 20/60/20", "Columns 30/40/30",
                                               "Thirds", "Halves", "Centre + Stacked Sides"}));
    EXPECT_EQ(c.defaultUltrawideLayoutID, c.layouts[0].id);
    EXPECT_FALSE(c.defaultOtherLayoutID);
    EXPECT_NE(c, ConfigStore::defaultConfig());
}
