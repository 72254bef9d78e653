/*
 * Checks the tab that lists layouts, adds, duplicates and deletes them, and offers an editor for
 * the selected one. Commands on the tab write to a ConfigStore, whose change notifications are
 * counted in edits, and the tests read the outcome from the store or from the rows the tab builds.
 * editor() is null until appear() or selectLayout() has selected an existing layout, so tests do
 * one of these before using it. The parameterised repair tests follow the display assignments and
 * the two default layouts when the layout they name is deleted.
 */
#include "settings/layouts_tab.h"

#include "config/layout_templates.h"
#include "platform/sim/sim_desktop.h"
#include "support/printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using testing_support::rowName;

class LayoutsTabTest : public ::testing::Test {
protected:
    LayoutsTabTest() {
        counting = desktop.notifications.observe(tessadexConfigChanged, [this] { ++edits; });
    }

    // A reference to the store's live list, so its entries change with the next edit. Tests that
    // compare old with new copy the layout or its identifier first.
    const std::vector<ZoneLayout>& layouts() const { return store.config().layouts; }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& row : tab.rows()) result.push_back(row.name);
        return result;
    }
    // Leaves only layouts with these names, each with one full-display zone.
    void keepLayouts(const std::vector<std::string>& keep) {
        store.update([&](TessadexConfig& c) {
            c.layouts.clear();
            for (const auto& name : keep) c.layouts.push_back({Uuid::random(), name, {{Uuid::random(), {0, 0, 1, 1}}}});
            // The previous default would name a layout that was just cleared, so it is moved to
            // the first new one. front() needs at least one name in keep.
            c.defaultUltrawideLayoutID = c.layouts.front().id;
        });
        edits = 0;
    }
    // The name has to be one of the templates, because the result of the search is dereferenced
    // directly.
    static const LayoutTemplates::Template& templateNamed(const std::string& name) {
        const auto& all = LayoutTemplates::all();
        return *std::find_if(all.begin(), all.end(), [&](const auto& t) { return t.name == name; });
    }

    sim::SimDesktop desktop;
    ConfigStore store{desktop.platform};
    LayoutsTab tab{store};
    int edits = 0;
    platform::Subscription counting;
};

TEST_F(LayoutsTabTest, TheListShowsEveryLayoutWithItsZoneCountAndSelectsTheFirstOnAppearing) {
    EXPECT_EQ(tab.selectedLayoutID(), std::nullopt);
    EXPECT_EQ(tab.editor(), nullptr);

    tab.appear();

    const auto rows = tab.rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (LayoutsTab::Row{layouts()[0].id, "Wide Centre 25/50/25", "3"}));
    EXPECT_EQ(rows[4], (LayoutsTab::Row{layouts()[4].id, "Halves", "2"}));
    EXPECT_EQ(rows[5], (LayoutsTab::Row{layouts()[5].id, "Centre + Stacked Sides", "5"}));
    EXPECT_EQ(tab.selectedLayoutID(), layouts()[0].id);
    ASSERT_NE(tab.editor(), nullptr);
    EXPECT_EQ(tab.editor()->name(), "Wide Centre 25/50/25");
    EXPECT_TRUE(tab.canDuplicate());
    EXPECT_TRUE(tab.canDelete());
    EXPECT_EQ(edits, 0);
}

// appear() picks the first layout only when nothing is selected. An identifier that matches no
// layout still counts as a selection, so it is kept and merely leaves the tab without an editor.
TEST_F(LayoutsTabTest, AppearingAgainKeepsASelectionEvenOneThatNamesNoLayout) {
    tab.selectLayout(layouts()[3].id);
    tab.appear();
    EXPECT_EQ(tab.selectedLayoutID(), layouts()[3].id);

    const Uuid dangling = Uuid::random();
    tab.selectLayout(dangling);
    tab.appear();
    EXPECT_EQ(tab.selectedLayoutID(), dangling);
    EXPECT_EQ(tab.editor(), nullptr) << "Select a layout";
}

TEST_F(LayoutsTabTest, SelectingAnotherLayoutClearsTheZoneSelection) {
    tab.appear();
    // addZone() selects the zone it adds, which gives this test a zone selection to lose.
    tab.editor()->addZone();
    ASSERT_NE(tab.selectedZoneID(), std::nullopt);

    tab.selectLayout(tab.selectedLayoutID()); // the same layout again
    EXPECT_NE(tab.selectedZoneID(), std::nullopt);

    tab.selectLayout(layouts()[1].id);
    EXPECT_EQ(tab.selectedZoneID(), std::nullopt);
    EXPECT_EQ(tab.editor()->name(), layouts()[1].name);
}

TEST_F(LayoutsTabTest, ATemplateTwiceGivesTwoLayoutsOfTheSameNameAtTheEndTheLastSelected) {
    tab.appear();
    tab.editor()->addZone();
    const auto& grid = templateNamed("Grid 2\u00D72");

    tab.addLayout(grid);
    tab.addLayout(grid);

    ASSERT_EQ(layouts().size(), 8u);
    EXPECT_EQ(names()[6], "Grid 2\u00D72");
    EXPECT_EQ(names()[7], "Grid 2\u00D72");
    EXPECT_NE(layouts()[6].id, layouts()[7].id);
    EXPECT_EQ(layouts()[7].zones.size(), 4u);
    EXPECT_EQ(tab.selectedLayoutID(), layouts()[7].id);
    EXPECT_EQ(tab.selectedZoneID(), std::nullopt);
    EXPECT_EQ(tab.editor()->status(), LayoutEditor::hint) << "the editor shows it with no zone selected";
    // One for addZone() and one for each of the two added layouts.
    EXPECT_EQ(edits, 3);
}

TEST_F(LayoutsTabTest, DuplicatingCopiesTheZonesUnderNewIdentifiersAndAppendsCopy) {
    tab.appear();
    const ZoneLayout source = layouts()[0];
    // Points a display and a default at the source, to show later that duplicating does not
    // redirect them to the copy.
    store.update([&](TessadexConfig& c) {
        c.displayAssignments["builtin"] = source.id.string();
        c.defaultOtherLayoutID = source.id;
    });

    tab.duplicateSelected();
    tab.duplicateSelected(); // duplicating the copy

    ASSERT_EQ(layouts().size(), 8u);
    const ZoneLayout copy = layouts()[6];
    EXPECT_EQ(copy.name, "Wide Centre 25/50/25 Copy");
    EXPECT_EQ(layouts()[7].name, "Wide Centre 25/50/25 Copy Copy");
    EXPECT_EQ(tab.selectedLayoutID(), layouts()[7].id);
    EXPECT_NE(copy.id, source.id);
    ASSERT_EQ(copy.zones.size(), source.zones.size());
    for (std::size_t i = 0; i < copy.zones.size(); ++i) {
        EXPECT_EQ(copy.zones[i].rect, source.zones[i].rect);
        EXPECT_NE(copy.zones[i].id, source.zones[i].id);
    }
    EXPECT_EQ(store.layout("builtin", false)->id, source.id) << "references still name the source";
    EXPECT_EQ(store.layout("other", false)->id, source.id);
}

TEST_F(LayoutsTabTest, TheLastLayoutCannotBeDeleted) {
    keepLayouts({"Only"});
    tab.appear();
    EXPECT_FALSE(tab.canDelete());

    // Called although canDelete() is false: the command refuses by itself and does not rely on a
    // disabled button.
    tab.deleteSelected();

    EXPECT_EQ(names(), (std::vector<std::string>{"Only"}));
    EXPECT_EQ(edits, 0);
}

TEST_F(LayoutsTabTest, DeletingOneOfTwoLeavesTheOtherSelected) {
    keepLayouts({"First", "Second"});
    tab.selectLayout(layouts()[0].id);
    tab.editor()->addZone();

    tab.deleteSelected();

    EXPECT_EQ(names(), (std::vector<std::string>{"Second"}));
    EXPECT_EQ(tab.selectedLayoutID(), layouts()[0].id);
    EXPECT_EQ(tab.selectedZoneID(), std::nullopt);
    EXPECT_EQ(tab.editor()->name(), "Second");
    EXPECT_FALSE(tab.canDelete());
    EXPECT_EQ(edits, 2);
}

// One deletion: which of A, B and C goes, which of them the two defaults name beforehand, and
// which names they resolve to afterwards. An empty optional stands for a default that is not set.
struct RepairRow {
    std::string name;
    std::size_t deleted;
    std::optional<std::size_t> ultrawide, other;           // of layouts A, B, C before the delete
    std::optional<std::string> ultrawideAfter, otherAfter; // names after it
    friend void PrintTo(const RepairRow& row, std::ostream* os) { *os << row.name; }
};

class LayoutsTabRepair : public LayoutsTabTest, public ::testing::WithParamInterface<RepairRow> {};

TEST_P(LayoutsTabRepair, ReferencesToTheDeletedLayoutAreRepairedInOneEdit) {
    const auto& row = GetParam();
    keepLayouts({"A", "B", "C"});
    const std::vector<Uuid> ids{layouts()[0].id, layouts()[1].id, layouts()[2].id};
    const std::string deleted = ids[row.deleted].string();
    std::string lowerCase = deleted;
    std::transform(lowerCase.begin(), lowerCase.end(), lowerCase.begin(),
                   [](unsigned char ch) { return std::tolower(ch); });
    // A layout other than the deleted one, wrapping round at the end: when index 2 is deleted,
    // this is index 0.
    const std::string kept = ids[(row.deleted + 1) % 3].string();
    const std::vector<AppRule> rules{{Uuid::random(), "org.example.edit", "Edit", 3, "builtin", true},
                                     {Uuid::random(), "org.example.term", "Term", 7, std::nullopt, false}};
    // Covers four kinds of assignment: the deleted layout, its identifier in lower case, the word
    // off and a surviving layout.
    store.update([&](TessadexConfig& c) {
        c.displayAssignments = {{"builtin", deleted}, {"16-1-2", lowerCase}, {"16-3-4", "off"}, {"name:Side", kept}};
        c.defaultUltrawideLayoutID = row.ultrawide ? std::optional(ids[*row.ultrawide]) : std::nullopt;
        c.defaultOtherLayoutID = row.other ? std::optional(ids[*row.other]) : std::nullopt;
        c.rules = rules;
    });
    const auto nameOf = [&](const std::optional<Uuid>& id) -> std::optional<std::string> {
        if (const auto l = store.layout(id)) return l->name;
        return std::nullopt;
    };
    tab.selectLayout(ids[row.deleted]);
    // Set to zero after the preparations, so the final count of one shows that the removal and the
    // repairs go into a single store update.
    edits = 0;

    tab.deleteSelected();

    EXPECT_EQ(layouts().size(), 2u);
    EXPECT_EQ(store.layout(ids[row.deleted]), std::nullopt);
    // Only the assignment written exactly as the deleted layout's identifier goes.
    EXPECT_EQ(store.config().displayAssignments,
              (std::map<std::string, std::string>{{"16-1-2", lowerCase}, {"16-3-4", "off"}, {"name:Side", kept}}));
    EXPECT_EQ(nameOf(store.config().defaultUltrawideLayoutID), row.ultrawideAfter);
    EXPECT_EQ(nameOf(store.config().defaultOtherLayoutID), row.otherAfter);
    // nameOf() returns nothing both for an unset default and for one that names a missing layout.
    // This line tells the two apart, so a default left pointing at the deleted layout would fail
    // here.
    EXPECT_EQ(store.config().defaultOtherLayoutID.has_value(), row.otherAfter.has_value());
    EXPECT_EQ(store.config().rules, rules) << "rules name zone numbers, not layouts";
    EXPECT_EQ(tab.selectedLayoutID(), layouts()[0].id);
    EXPECT_EQ(edits, 1);
}

// The two defaults are repaired differently. Deleting A while the ultrawide default is A makes it
// B, the first layout left; deleting B while the other default is B clears it. With C deleted and
// named by both, the ultrawide default becomes A and the other becomes none. Defaults that name a
// surviving layout, or none, stay as they are.
INSTANTIATE_TEST_SUITE_P(LayoutsTab, LayoutsTabRepair,
                         ::testing::Values(RepairRow{"UltrawideDefaultMovesToTheFirstLeft", 0, 0, 1, "B", "B"},
                                           RepairRow{"OtherDefaultBecomesNone", 1, 0, 1, "A", std::nullopt},
                                           RepairRow{"BothDefaultsNameIt", 2, 2, 2, "A", std::nullopt},
                                           RepairRow{"NeitherDefaultNamesIt", 2, 0, 1, "A", "B"},
                                           RepairRow{"NoDefaultsStayNone", 1, std::nullopt, std::nullopt, std::nullopt,
                                                     std::nullopt}),
                         rowName<RepairRow>);

TEST_F(LayoutsTabTest, TheMinusButtonOnlyAsksAndTheAnswerDecides) {
    EXPECT_EQ(LayoutsTab::deleteConfirmation.title, "Delete this layout?");
    EXPECT_EQ(LayoutsTab::deleteConfirmation.message,
              "Displays using it go back to their default layout. App rules keep their zone numbers.");
    EXPECT_EQ(LayoutsTab::deleteConfirmation.destructiveButton, "Delete");
    EXPECT_EQ(LayoutsTab::deleteConfirmation.cancelButton, "Cancel");
    tab.appear();

    tab.askToDelete();
    EXPECT_TRUE(tab.confirmDelete());
    EXPECT_EQ(layouts().size(), 6u) << "asking deletes nothing";
    // Either answer takes the question down; only true goes on to delete.
    tab.answerDelete(false);
    EXPECT_FALSE(tab.confirmDelete());
    EXPECT_EQ(layouts().size(), 6u);

    tab.askToDelete();
    tab.answerDelete(true);
    EXPECT_FALSE(tab.confirmDelete());
    EXPECT_EQ(names().front(), "Wide Centre 20/60/20");
    EXPECT_EQ(layouts().size(), 5u);
}

TEST_F(LayoutsTabTest, AfterAResetTheOldSelectionNamesNoLayoutUntilTheUserPicksOne) {
    tab.appear();
    tab.editor()->addZone();
    tab.editor()->setAspect(LayoutEditor::aspects[0].ratio);

    store.resetToDefaults();

    // The default layouts come back under new identifiers, so the tab's selection matches none of
    // them.
    EXPECT_EQ(tab.editor(), nullptr) << "Select a layout";
    EXPECT_TRUE(tab.canDuplicate());
    const TessadexConfig reset = store.config();
    tab.duplicateSelected();
    EXPECT_EQ(store.config(), reset) << "duplicating a layout that is gone does nothing";

    // Deleting removes nothing but selects the first layout.
    tab.deleteSelected();
    EXPECT_EQ(store.config(), reset);
    EXPECT_EQ(tab.selectedLayoutID(), layouts()[0].id);
    ASSERT_NE(tab.editor(), nullptr);
    // The preview shape belongs to the editor and is not stored, so the 16:10 chosen above went
    // with the old editor.
    EXPECT_EQ(tab.editor()->aspect(), 21.0 / 9) << "a new editor starts with the 21:9 preview";
}

TEST_F(LayoutsTabTest, ClearingTheSelectionShowsNoEditorAndDisablesDuplicateAndDelete) {
    tab.appear();
    tab.selectLayout(std::nullopt);

    EXPECT_EQ(tab.editor(), nullptr);
    EXPECT_FALSE(tab.canDuplicate());
    EXPECT_FALSE(tab.canDelete());
    tab.duplicateSelected();
    tab.deleteSelected();
    EXPECT_EQ(edits, 0);
}

TEST_F(LayoutsTabTest, TypingANameRenamesTheLayoutInTheListAtOnce) {
    tab.appear();
    tab.editor()->setName("Desk");
    EXPECT_EQ(names().front(), "Desk");
}

TEST_F(LayoutsTabTest, ADragOnTheCanvasLastsAcrossTheEditsItWrites) {
    // The view asks for the editor again after every change, as it redraws.
    tab.appear();
    const Size size{700, 300};
    const ZoneLayout before = layouts()[0]; // zone 2: (0.25, 0, 0.5, 1)
    tab.editor()->canvas().pointerDown({350, 150}, size);
    // One 2.5 % step is 0.025 * 700 = 17.5 pixels, so 70 pixels make 4 steps and move x from 0.25
    // to 0.35. The 70 events write only when the snapped position changes. Calling editor() afresh
    // for every event checks that the drag survives the edits it causes: if an editor without the
    // drag's state came back after the first edit, the remaining moves would be lost.
    for (int dx = 1; dx <= 70; ++dx) tab.editor()->canvas().pointerMoved({350.0 + dx, 150}, size);
    tab.editor()->canvas().pointerUp({420, 150}, size);

    EXPECT_EQ(layouts()[0].zones[1].rect, (Rect{0.35, 0, 0.5, 1}));
    EXPECT_EQ(tab.selectedZoneID(), before.zones[1].id);
    EXPECT_EQ(edits, 4) << "one per 2.5 % step";
}

} // namespace
} // namespace tessadex
