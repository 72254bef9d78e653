/*
 * Drives a LayoutEditor against a ConfigStore on a simulated desktop and checks what its commands
 * leave behind. editorWith() stores a layout, then gives the editor a binding to it and to the
 * fixture's zone selection; the tests read the zones back from the store through rects() and
 * zoneID(). A test picks a zone by writing to selected, which the editor sees through that shared
 * binding. The edits counter starts at zero once the layout is in place, so it shows how many
 * changes the tested commands made.
 */
#include "settings/layout_editor.h"

#include "settings/layout_test_support.h"
#include "support/printing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using testing_support::rowName;

class LayoutEditorTest : public testing_support::LayoutUnderTest {
protected:
    // Has to run before a test uses editor, which is empty until then. layoutWith() also sets
    // edits back to zero, so storing the layout itself is not counted.
    LayoutEditor& editorWith(const std::vector<Rect>& rects) {
        editor.emplace(layoutWith(rects), selection);
        return *editor;
    }

    // Optional because an editor needs the binding of a stored layout, which exists only after
    // layoutWith(). As a member of the derived class it is destroyed before the store and the
    // selection it works on.
    std::optional<LayoutEditor> editor;
};

TEST(LayoutEditorLook, PreviewShapesTextsAndTheStartingShape) {
    std::vector<std::pair<std::string_view, double>> aspects;
    // Copied into pairs so that the whole table can be compared at once. The ratios are compared
    // as doubles without a tolerance, so 16:9 has to be exactly the double written below.
    for (const auto& a : LayoutEditor::aspects) aspects.emplace_back(a.label, a.ratio);
    EXPECT_EQ(
        aspects,
        (std::vector<std::pair<std::string_view, double>>{
            {"16:10", 1.6}, {"16:9", 1.7777777777777777}, {"21:9", 2.3333333333333335}, {"32:9", 3.5555555555555554}}));
    EXPECT_EQ(LayoutEditor::splitVerticalLabel, "Split \xE2\x97\xAB");
    EXPECT_EQ(LayoutEditor::splitHorizontalLabel, "Split \xE2\x8A\x9F");
    EXPECT_EQ(LayoutEditor::hint, "Click a zone to select it. Drag to move, drag the corner to resize. Snaps to 2.5%.");
}

TEST_F(LayoutEditorTest, AddZoneAppendsACentredZoneSelectsItAndShowsItsReadout) {
    editorWith({{0, 0, 1, 1}});
    EXPECT_EQ(editor->status(), LayoutEditor::hint);

    editor->addZone();

    // Centred means the margins are halved: (1 - 0.25) / 2 = 0.375 across and (1 - 0.5) / 2 = 0.25
    // down.
    EXPECT_EQ(rects(), (std::vector<Rect>{{0, 0, 1, 1}, {0.375, 0.25, 0.25, 0.5}}));
    EXPECT_EQ(selected, zoneID(1));
    EXPECT_EQ(editor->selectedIndex(), 1u);
    EXPECT_EQ(editor->status(), "x 37.5%  y 25.0%  w 25.0%  h 50.0%");
    EXPECT_EQ(edits, 1);
}

struct ReadoutRow {
    std::string name;
    Rect rect;
    std::string text;
    friend void PrintTo(const ReadoutRow& row, std::ostream* os) { *os << row.name; }
};

class Readout : public ::testing::TestWithParam<ReadoutRow> {};

TEST_P(Readout, PercentWithOneDecimal) { EXPECT_EQ(LayoutEditor::readout(GetParam().rect), GetParam().text); }

// With a negative size the origin is the far edge: x 0.5 with width -0.25 reads as x 25.0% and w
// 25.0%. The last argument supplies gtest's test names, which must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    LayoutEditor, Readout,
    ::testing::Values(
        ReadoutRow{"WholeDisplay", {0, 0, 1, 1}, "x 0.0%  y 0.0%  w 100.0%  h 100.0%"},
        // 66.25 is exactly halfway between tenths and goes to the even one, as printf does.
        ReadoutRow{"OffTheGridAfterAFlushMove", {1 - 0.33, 0.6625, 0.33, 0.025}, "x 67.0%  y 66.2%  w 33.0%  h 2.5%"},
        ReadoutRow{"NegativeSizeReadsStandardised", {0.5, 0.5, -0.25, -0.5}, "x 25.0%  y 0.0%  w 25.0%  h 50.0%"}),
    rowName<ReadoutRow>);

struct SplitRow {
    std::string name;
    Rect zone;
    bool vertical;
    std::optional<std::pair<Rect, Rect>> pieces; // none: the split is refused
    friend void PrintTo(const SplitRow& row, std::ostream* os) { *os << row.name; }
};

class LayoutEditorSplit : public LayoutEditorTest, public ::testing::WithParamInterface<SplitRow> {};

// The zone under test sits between two others, so the expected list also proves that the new piece
// goes directly after it and that the neighbours stay as they were.
TEST_P(LayoutEditorSplit, TheSnappedHalfFirstAndTheRestAfterIt) {
    const auto& row = GetParam();
    editorWith({{0, 0, 0.1, 0.1}, row.zone, {0.9, 0.9, 0.1, 0.1}});
    const Uuid splitZone = zoneID(1);
    selected = splitZone;

    editor->split(row.vertical);

    if (!row.pieces) {
        EXPECT_EQ(rects(), (std::vector<Rect>{{0, 0, 0.1, 0.1}, row.zone, {0.9, 0.9, 0.1, 0.1}}));
        EXPECT_EQ(edits, 0);
        return;
    }
    EXPECT_EQ(rects(),
              (std::vector<Rect>{{0, 0, 0.1, 0.1}, row.pieces->first, row.pieces->second, {0.9, 0.9, 0.1, 0.1}}));
    EXPECT_EQ(zoneID(1), splitZone) << "the split zone keeps its identity and number";
    EXPECT_EQ(selected, splitZone);
    EXPECT_EQ(edits, 2) << "the zone shrinks, then the new piece is inserted";
}

// For width 0.3, half is 0.15, or 6 steps of 0.025, so the second piece starts at 0.1 + 0.15.
// Expected values are written as such sums and differences to repeat the floating-point
// arithmetic. A side of 0.05 is accepted, one of 0.025 is not.
INSTANTIATE_TEST_SUITE_P(
    LayoutEditor, LayoutEditorSplit,
    ::testing::Values(
        SplitRow{"FullWidthIntoHalves", {0, 0, 1, 1}, true, {{{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}}}},
        SplitRow{
            "Width0_3IntoEqualHalves", {0.1, 0, 0.3, 1}, true, {{{0.1, 0, 0.15, 1}, {0.1 + 0.15, 0, 0.3 - 0.15, 1}}}},
        // 0.1375 is 5.5 steps, rounded away from zero to 6.
        SplitRow{"Width0_275GivesTheRest",
                 {0, 0.2, 0.275, 0.5},
                 true,
                 {{{0, 0.2, 0.15, 0.5}, {0.15, 0.2, 0.275 - 0.15, 0.5}}}},
        SplitRow{
            "Width0_1IntoTwoMinimums", {0.4, 0, 0.1, 1}, true, {{{0.4, 0, 0.05, 1}, {0.4 + 0.05, 0, 0.1 - 0.05, 1}}}},
        // The snapped half, 0.025, is below the minimum.
        SplitRow{"Width0_075IsRefused", {0.4, 0, 0.075, 1}, true, std::nullopt},
        SplitRow{"TopAndBottom", {0, 0.1, 1, 0.3}, false, {{{0, 0.1, 1, 0.15}, {0, 0.1 + 0.15, 1, 0.3 - 0.15}}}},
        SplitRow{"TopAndBottomOfALowZoneIsRefused", {0, 0.5, 1, 0.075}, false, std::nullopt},
        // Neither piece may be narrower than the minimum, whichever way it is split.
        SplitRow{"TopAndBottomOfANarrowZoneIsRefused", {0.5, 0, 0.025, 1}, false, std::nullopt}),
    rowName<SplitRow>);

TEST_F(LayoutEditorTest, TheZoneCommandsNeedASelectedZoneOfThisLayout) {
    editorWith({{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}});
    EXPECT_FALSE(editor->canSplit());
    EXPECT_FALSE(editor->canDeleteZone());

    selected = Uuid::random(); // a zone of another layout, or one deleted meanwhile
    EXPECT_EQ(editor->selectedIndex(), std::nullopt);
    EXPECT_FALSE(editor->canSplit());
    // The commands check the selection themselves, so calling them without asking canSplit() or
    // canDeleteZone() first changes nothing.
    editor->split(true);
    editor->deleteZone();
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(editor->status(), LayoutEditor::hint);

    selected = zoneID(1);
    EXPECT_TRUE(editor->canSplit());
    EXPECT_TRUE(editor->canDeleteZone());
}

TEST_F(LayoutEditorTest, DeleteZoneRenumbersTheLaterZonesAndClearsTheSelection) {
    editorWith({{0, 0, 0.25, 1}, {0.25, 0, 0.25, 1}, {0.5, 0, 0.25, 1}, {0.75, 0, 0.25, 1}});
    // Taken before the deletion, because zoneID() looks zones up by their current position.
    const Uuid third = zoneID(2);
    selected = zoneID(1);

    editor->deleteZone();

    EXPECT_EQ(rects(), (std::vector<Rect>{{0, 0, 0.25, 1}, {0.5, 0, 0.25, 1}, {0.75, 0, 0.25, 1}}));
    EXPECT_EQ(selected, std::nullopt);
    EXPECT_EQ(edits, 1);
    const auto views = editor->canvas().zoneViews({800, 400});
    EXPECT_EQ(views[1].id, third);
    EXPECT_EQ(views[1].number, "2") << "the former zone 3";
}

TEST_F(LayoutEditorTest, TheLastZoneCannotBeDeleted) {
    editorWith({{0, 0, 1, 1}});
    selected = zoneID(0);
    EXPECT_FALSE(editor->canDeleteZone());

    editor->deleteZone();

    EXPECT_EQ(rects(), (std::vector<Rect>{{0, 0, 1, 1}}));
    EXPECT_EQ(selected, zoneID(0));
    EXPECT_EQ(edits, 0);
}

TEST_F(LayoutEditorTest, TheNameIsStoredAsTypedAtEveryKeystroke) {
    editorWith({{0, 0, 1, 1}});
    for (const std::string typed : {"W", "Wo", "Work", ""}) editor->setName(typed);

    EXPECT_EQ(layout().name, "");
    EXPECT_EQ(editor->name(), "");
    EXPECT_EQ(edits, 4);
}

TEST_F(LayoutEditorTest, ThePreviewShapeChangesOnlyTheCanvasProportions) {
    editorWith({{0, 0, 1, 1}});
    const TessadexConfig before = store.config();
    EXPECT_EQ(editor->aspect(), 21.0 / 9);
    // At 21:9 a height of 300 needs a width of 700, which fits into 900. At 16:10 below, a height
    // of 700 would need 1120, so the width decides and the height is 900 / 1.6 = 562.5.
    EXPECT_EQ(editor->canvasSize({900, 300}), (Size{700, 300})) << "as high as the space allows";

    editor->setAspect(LayoutEditor::aspects[0].ratio);
    EXPECT_EQ(editor->canvasSize({900, 700}), (Size{900, 562.5})) << "as wide as the space allows";
    EXPECT_EQ(editor->canvasSize({0, 700}), (Size{0, 0}));

    EXPECT_EQ(store.config(), before);
    EXPECT_EQ(edits, 0);
}

TEST_F(LayoutEditorTest, AnEditorWhoseLayoutWasDeletedReadsItsLastCopyAndWritesNothing) {
    editorWith({{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}});
    selected = zoneID(0);
    store.update(
        [&](TessadexConfig& c) { std::erase_if(c.layouts, [&](const ZoneLayout& l) { return l.id == layoutID; }); });
    // Taken after the removal, so that a difference at the end could come only from the editor's
    // calls. zoneID() and rects() cannot be used from here on, as layout() throws once the layout
    // is gone.
    const TessadexConfig after = store.config();

    editor->addZone();
    editor->split(true);
    editor->setName("Gone");
    editor->canvas().moveGestureChanged(*selected, {800, 400}, {400, 0});

    EXPECT_EQ(store.config(), after);
    EXPECT_EQ(editor->name(), "Under test");
}

} // namespace
} // namespace tessadex
