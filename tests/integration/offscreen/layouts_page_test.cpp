// The Layouts tab's page on Qt's offscreen platform, over a store on the simulated
// desktop: the list and its controls, the delete question, the editor's controls
// and status line, and pointer drags on the zone canvas that end as unit rectangles
// in the store.

#include "config/config_store.h"
#include "platform/sim/sim_desktop.h"
#include "support/printing.h"
#include "views/settings/layout_editor_view.h"
#include "views/settings/layouts_page.h"
#include "views/settings/zone_canvas_widget.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tessadex::views {

namespace {

// Drives the page with synthetic pointer and help events and checks both what the widgets show and
// what the store holds afterwards. Tests that need known zones call useLayout, which swaps the
// stored layouts for a single one, selects it, lets queued work run and zeroes the edit counter.
// The pointer helpers take canvas pixels, which at() works out from unit coordinates, and send
// events straight to the canvas widget. A test that changes something has to let the event loop
// run through settle before it checks what the page shows; drag and click do this themselves.
class LayoutsPageTest : public ::testing::Test {
protected:
    LayoutsPageTest() {
        // Counts config notifications from here on, those caused by setup included, so a test that
        // checks the number needs the reset in useLayout first.
        counting = desktop.notifications.observe(tessadexConfigChanged, [this] { ++edits; });
        // A fixed page size gives the canvas a known room, so that unit coordinates turn into
        // enough pixels for the drags.
        page.resize(900, 560);
        page.show();
        settle();
    }

    // Lets queued refreshes and repaints run.
    static void settle() {
        // Several passes give events posted while earlier ones were handled a chance to run too,
        // such as a repaint that a refresh asks for.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // Makes the store hold one layout of zones with these rectangles, selected in the list.
    void useLayout(const std::vector<Rect>& rects) {
        // The ids are random, so tests compare rectangles, or read an id back from the store when
        // they need one.
        ZoneLayout layout{Uuid::random(), "Under test", {}};
        for (const Rect& r : rects) layout.zones.push_back({Uuid::random(), r});
        // Replaces the whole list instead of adding to it, which is why rects() can read the
        // layout at index 0.
        store.update([&](TessadexConfig& c) { c.layouts = {layout}; });
        // Comes after the update, so that the id selected here belongs to a layout the store
        // already holds.
        page.tab().selectLayout(layout.id);
        page.refresh();
        settle();
        // Reset after settling, so that notifications from this setup do not count as the test's
        // own edits.
        edits = 0;
    }

    // Reads the store and not the canvas, so a match shows that a drag got as far as the config.
    // The order is that of the stored zones, and at(0) throws when there is no layout.
    std::vector<Rect> rects() const {
        std::vector<Rect> result;
        for (const auto& zone : store.config().layouts.at(0).zones) result.push_back(zone.rect);
        return result;
    }

    ZoneCanvasWidget& canvas() { return page.editorView().canvas(); }
    // A point of the canvas given in unit coordinates.
    QPointF at(double x, double y) { return {x * canvas().width(), y * canvas().height()}; }

    // `held` is the button state during the event: left for a press or a move, none for a release,
    // because by then the button is up. sendEvent runs the canvas's handler before it returns, so
    // the event can live on the stack.
    void send(QEvent::Type type, QPointF where, Qt::MouseButtons held) {
        QMouseEvent event(type, where, canvas().mapToGlobal(where), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &event);
    }
    // Presses at `from`, moves to `to` in `steps` equal moves, and lets go there.
    void drag(QPointF from, QPointF to, int steps = 10) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Move i goes to from + (to - from) * i / steps, so the last one lands on `to`: over 100
        // pixels in 10 steps the moves are 10 pixels apart. With steps at 0 the loop does not run,
        // and nothing is divided by zero.
        for (int i = 1; i <= steps; ++i) send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        settle();
    }
    // Zero steps make a press and a release at one point with no move between them.
    void click(QPointF where) { drag(where, where, 0); }

    // The order of these members matters. The store uses the desktop's platform and the page uses
    // both, so they are built in this order and destroyed in reverse. The subscription comes last
    // and so goes first, while the counter its callback writes to and the notifications it came
    // from still exist.
    sim::SimDesktop desktop;
    ConfigStore store{desktop.platform};
    LayoutsPage page{store, desktop.notifications};
    int edits = 0;
    platform::Subscription counting;
};

TEST_F(LayoutsPageTest, ListsTheLayoutsWithTheirZoneCountsAndSelectsTheFirst) {
    const auto& layouts = store.config().layouts;
    // An assertion, because the loop below takes an item from the list for each layout of the
    // store.
    ASSERT_EQ(page.list().count(), static_cast<int>(layouts.size()));
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        EXPECT_EQ(page.list().item(static_cast<int>(i))->text().toStdString(), layouts[i].name);
        // The zone count travels as item data under the role after Qt::UserRole, apart from the
        // item's text, which is the name alone.
        EXPECT_EQ(page.list().item(static_cast<int>(i))->data(Qt::UserRole + 1).toString().toStdString(),
                  std::to_string(layouts[i].zones.size()));
    }
    EXPECT_EQ(page.list().width(), 230);
    EXPECT_EQ(page.list().currentRow(), 0);
    // Neither the fixture nor this test selected a layout, so the page must have picked the first
    // one by itself.
    EXPECT_EQ(page.tab().selectedLayoutID(), layouts.front().id);
    EXPECT_EQ(page.editorView().nameField().text().toStdString(), layouts.front().name);
    EXPECT_EQ(page.newLayoutButton().toolTip(), "New layout from a template");
    EXPECT_EQ(page.duplicateButton().toolTip(), "Duplicate layout");
    EXPECT_EQ(page.deleteButton().toolTip(), "Delete layout");
    for (QToolButton* control : {&page.newLayoutButton(), &page.duplicateButton(), &page.deleteButton()}) {
        EXPECT_TRUE(control->autoRaise());
        EXPECT_FALSE(control->icon().isNull());
    }
    EXPECT_TRUE(page.duplicateButton().isEnabled());
    EXPECT_TRUE(page.deleteButton().isEnabled());
}

TEST_F(LayoutsPageTest, ANewLayoutFromATemplateGoesToTheEndSelectedWithNoZoneSelected) {
    QMenu* templates = page.newLayoutButton().menu();
    ASSERT_NE(templates, nullptr);
    const auto choices = templates->actions();
    // Both lists are indexed with the same i below, so their sizes have to agree before the loop
    // starts.
    ASSERT_EQ(choices.size(), static_cast<qsizetype>(LayoutTemplates::all().size()));
    for (qsizetype i = 0; i < choices.size(); ++i)
        EXPECT_EQ(choices[i]->text().toStdString(), LayoutTemplates::all()[static_cast<std::size_t>(i)].name);

    // The old count is also the row that the next added layout gets, since rows start at 0.
    const int before = page.list().count();
    choices[3]->trigger();
    settle();
    ASSERT_EQ(page.list().count(), before + 1);
    EXPECT_EQ(page.list().item(before)->text(), choices[3]->text());
    EXPECT_EQ(page.list().currentRow(), before);
    EXPECT_EQ(page.editorView().nameField().text(), choices[3]->text());
    // The status line shows this hint while no zone is selected and a zone's numbers otherwise, so
    // the text tells that the selection is empty.
    EXPECT_EQ(page.editorView().status().text().toStdString(), LayoutEditor::hint);

    page.duplicateButton().click();
    settle();
    ASSERT_EQ(page.list().count(), before + 2);
    // The layout being copied is itself the last one, at row `before`, so its copy lands one row
    // further down.
    EXPECT_EQ(page.list().item(before + 1)->text(), choices[3]->text() + " Copy");
    EXPECT_EQ(page.list().currentRow(), before + 1);
}

TEST_F(LayoutsPageTest, DeletingAsksFirstAndOnlyTheDestructiveButtonDeletes) {
    const auto first = store.config().layouts.at(0).id;
    const int before = page.list().count();
    // A row other than the first, so that the move of the selection to the first layout after the
    // deletion can be seen. The store needs at least three layouts at the start for this.
    page.list().setCurrentRow(2);
    const auto chosen = store.config().layouts.at(2).id;
    ASSERT_EQ(page.tab().selectedLayoutID(), chosen);

    struct Row {
        const char* answer;
        int layoutsAfter;
    };
    // Cancel comes first and leaves the same layout selected, so the second round can delete it.
    // With 5 layouts at the start, the list has 5 after Cancel and 4 after Delete.
    for (const Row row : {Row{"Cancel", before}, Row{"Delete", before - 1}}) {
        SCOPED_TRACE(row.answer);
        // The click returns while the question is still open, so the test can fetch the box from
        // the page and answer it. A box that ran its own blocking loop would hold the test here.
        page.deleteButton().click();
        settle();
        QMessageBox* question = page.deleteQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->windowTitle(), "Delete this layout?");
        EXPECT_EQ(question->text(), "Delete this layout?");
        EXPECT_EQ(question->informativeText(),
                  "Displays using it go back to their default layout. App rules keep their zone numbers.");
        QAbstractButton* destructive = nullptr;
        QAbstractButton* answer = nullptr;
        // One button is found by its role and the other by its label. In the Cancel round they
        // differ, and in the Delete round both are the same button.
        for (QAbstractButton* button : question->buttons()) {
            if (question->buttonRole(button) == QMessageBox::DestructiveRole) destructive = button;
            if (button->text() == row.answer) answer = button;
        }
        ASSERT_NE(destructive, nullptr);
        EXPECT_EQ(destructive->text(), "Delete");
        ASSERT_NE(answer, nullptr);
        answer->click();
        settle();
        // Either answer must clear both the box and the tab's flag, or the next round would start
        // with a question already open.
        EXPECT_EQ(page.deleteQuestion(), nullptr);
        EXPECT_FALSE(page.tab().confirmDelete());
        EXPECT_EQ(page.list().count(), row.layoutsAfter);
    }
    // Looked up by the id saved before the loop, because the row numbers have shifted by now.
    EXPECT_EQ(store.layout(chosen), std::nullopt);
    EXPECT_EQ(page.tab().selectedLayoutID(), first);
    EXPECT_EQ(page.list().currentRow(), 0);
}

TEST_F(LayoutsPageTest, TheLastLayoutCannotBeDeletedAndNoSelectionShowsSelectALayout) {
    useLayout({{0, 0, 1, 1}});
    EXPECT_FALSE(page.deleteButton().isEnabled());
    EXPECT_TRUE(page.duplicateButton().isEnabled());

    // Clears the selection in the list widget itself, and the tab has to follow by dropping its
    // selected id.
    page.list().clearSelection();
    settle();
    EXPECT_EQ(page.tab().selectedLayoutID(), std::nullopt);
    // The label is a page of the stacked widget, so its parent is the stack, whose current widget
    // tells which page shows. The cast gives null if the label sits in some other kind of parent.
    auto* area = dynamic_cast<QStackedWidget*>(page.noSelection().parentWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->currentWidget(), &page.noSelection());
    EXPECT_EQ(page.noSelection().text(), "Select a layout");
    EXPECT_FALSE(page.deleteButton().isEnabled());
    EXPECT_FALSE(page.duplicateButton().isEnabled());
}

TEST_F(LayoutsPageTest, AResetWhileALayoutIsSelectedShowsSelectALayout) {
    store.resetToDefaults();
    settle();
    EXPECT_EQ(dynamic_cast<QStackedWidget*>(page.noSelection().parentWidget())->currentWidget(), &page.noSelection());
    EXPECT_EQ(page.list().count(), static_cast<int>(store.config().layouts.size()));
    // Unlike a deletion, which moves the selection to the first layout, a reset leaves no row
    // selected although the list is filled again.
    EXPECT_EQ(page.list().selectedItems().size(), 0);
}

TEST_F(LayoutsPageTest, TheEditorsControlsFollowTheSelection) {
    useLayout({{0, 0, 1, 1}});
    LayoutEditorView& editor = page.editorView();
    EXPECT_EQ(editor.nameField().placeholderText(), "Layout name");
    EXPECT_EQ(editor.nameField().maximumWidth(), 280);
    const std::vector<QString> segments{"16:10", "16:9", "21:9", "32:9"};
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(editor.previewSegment(i).text(), segments[i]);
        // Exactly one segment may be checked, and at the start it is 21:9.
        EXPECT_EQ(editor.previewSegment(i).isChecked(), segments[i] == "21:9");
    }
    EXPECT_EQ(editor.previewSegment(0).parentWidget()->width(), 260);
    EXPECT_EQ(editor.addZoneButton().text(), "Add Zone");
    EXPECT_EQ(editor.splitVerticalButton().text(), QString::fromUtf8("Split \u25EB"));
    EXPECT_EQ(editor.splitVerticalButton().toolTip(), "Split the selected zone into left and right");
    EXPECT_EQ(editor.splitHorizontalButton().text(), QString::fromUtf8("Split \u229F"));
    EXPECT_EQ(editor.splitHorizontalButton().toolTip(), "Split the selected zone into top and bottom");
    EXPECT_EQ(editor.deleteZoneButton().text(), "Delete Zone");
    EXPECT_EQ(editor.status().text(),
              "Click a zone to select it. Drag to move, drag the corner to resize. Snaps to 2.5%.");
    // No zone is selected yet, and these three buttons act on the selected zone.
    EXPECT_FALSE(editor.splitVerticalButton().isEnabled());
    EXPECT_FALSE(editor.splitHorizontalButton().isEnabled());
    EXPECT_FALSE(editor.deleteZoneButton().isEnabled());

    // The centre of the only zone, which covers the whole canvas, so the click selects it.
    click(at(0.5, 0.5));
    EXPECT_TRUE(editor.splitVerticalButton().isEnabled());
    EXPECT_FALSE(editor.deleteZoneButton().isEnabled()) << "a layout's last zone stays";
    EXPECT_EQ(editor.status().text(), "x 0.0%  y 0.0%  w 100.0%  h 100.0%");

    editor.addZoneButton().click();
    settle();
    // The new zone goes to the end of the list, centred on the canvas: 0.375 + 0.25 / 2 and 0.25 +
    // 0.5 / 2 are both 0.5. The status line below shows its numbers, so it has become the selected
    // one.
    EXPECT_EQ(rects(), (std::vector<Rect>{{0, 0, 1, 1}, {0.375, 0.25, 0.25, 0.5}}));
    EXPECT_EQ(editor.status().text(), "x 37.5%  y 25.0%  w 25.0%  h 50.0%");
    EXPECT_TRUE(editor.deleteZoneButton().isEnabled());
    EXPECT_EQ(page.list().item(0)->data(Qt::UserRole + 1).toString(), "2");

    editor.splitVerticalButton().click();
    settle();
    // The selected zone's width of 0.25 is halved to 0.125, and the right half starts at 0.375 +
    // 0.125 = 0.5. The right half follows the left one in the list.
    EXPECT_EQ(rects(), (std::vector<Rect>{{0, 0, 1, 1}, {0.375, 0.25, 0.125, 0.5}, {0.5, 0.25, 0.125, 0.5}}));

    editor.deleteZoneButton().click();
    settle();
    // The left half is the one that went, so a split leaves the left part selected. After the
    // deletion no zone is selected, which turns the split buttons off again.
    EXPECT_EQ(rects(), (std::vector<Rect>{{0, 0, 1, 1}, {0.5, 0.25, 0.125, 0.5}}));
    EXPECT_FALSE(editor.splitVerticalButton().isEnabled());

    editor.nameField().setFocus();
    editor.nameField().selectAll();
    // insert() removes the selected text first, so the field ends up with the new name alone.
    // Without selectAll the text would be added to the old name.
    editor.nameField().insert("Renamed");
    settle();
    EXPECT_EQ(store.config().layouts.at(0).name, "Renamed");
    EXPECT_EQ(page.list().item(0)->text(), "Renamed");
}

TEST_F(LayoutsPageTest, ThePreviewShapeSetsTheCanvasProportionsOnly) {
    useLayout({{0, 0, 1, 1}});
    // A copy of the whole config, so the comparison at the end catches a change in any part of it
    // and not just in the zones.
    const TessadexConfig before = store.config();
    for (std::size_t i = 0; i < LayoutEditor::aspects.size(); ++i) {
        SCOPED_TRACE(LayoutEditor::aspects[i].label);
        page.editorView().previewSegment(i).click();
        settle();
        EXPECT_TRUE(page.editorView().previewSegment(i).isChecked());
        // The canvas has whole pixels, so its proportions can miss the ratio slightly: 600 by 338
        // gives 1.775 where 16/9 is 1.778. The cast to double keeps the division from dropping the
        // fraction.
        EXPECT_NEAR(double(canvas().width()) / canvas().height(), LayoutEditor::aspects[i].ratio, 0.02);
    }
    EXPECT_EQ(store.config(), before);
}

// Drags on the canvas, from a point to a point in unit coordinates of the canvas.
struct DragRow {
    const char* name;
    std::vector<Rect> zones;
    QPointF from;
    QPointF to;
    // The complete list of zones in stored order, so that a drag which disturbs a second zone
    // shows up as well.
    std::vector<Rect> expected;
    bool onHandle; // zone 1 is selected first, and `from` is its corner, where its handle is
};

TEST_F(LayoutsPageTest, DragsOnTheCanvasEndAsSnappedUnitRectangles) {
    // In the first row the pointer travels 0.41 - 0.25 = 0.16, which puts the zone at 0.26, or
    // 10.4 grid steps of 0.025; that rounds to 10 steps, 0.25. In the second the zone would start
    // at 1.3, but 1 - 0.25 = 0.75 is the furthest it fits. The lower handle row would give a
    // negative size and stops at 0.05; the other grows to 1 - 0.2 = 0.8. In the last row (0.4,
    // 0.4) lies in both zones, and just the second moves, by 0.1.
    const std::vector<DragRow> rows{
        {"a move snaps to the grid: 0.26 to 0.25",
         {{0.1, 0.1, 0.3, 0.5}},
         {0.25, 0.3},
         {0.41, 0.3},
         {{0.25, 0.1, 0.3, 0.5}},
         false},
        {"moved all the way right stops at the edge",
         {{0.1, 0.1, 0.25, 0.5}},
         {0.2, 0.3},
         {1.4, 0.3},
         {{0.75, 0.1, 0.25, 0.5}},
         false},
        {"moved past the left edge stops at 0",
         {{0.1, 0.1, 0.25, 0.5}},
         {0.2, 0.3},
         {-0.5, 0.3},
         {{0, 0.1, 0.25, 0.5}},
         false},
        {"handle up and left stops at the minimum size",
         {{0.2, 0.2, 0.4, 0.4}},
         {0.6, 0.6},
         {0.0, 0.0},
         {{0.2, 0.2, 0.05, 0.05}},
         true},
        {"handle past the bottom right stops at the border",
         {{0.2, 0.2, 0.4, 0.4}},
         {0.6, 0.6},
         {1.3, 1.3},
         {{0.2, 0.2, 0.8, 0.8}},
         true},
        {"the later of two overlapping zones takes the drag",
         {{0, 0, 0.5, 0.5}, {0.25, 0.25, 0.5, 0.5}},
         {0.4, 0.4},
         {0.5, 0.4},
         {{0, 0, 0.5, 0.5}, {0.35, 0.25, 0.5, 0.5}},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new layout for each row, so neither rectangles nor a zone selection carry over from
        // the row before.
        useLayout(row.zones);
        QPointF from = at(row.from.x(), row.from.y());
        if (row.onHandle) {
            // The zone's centre is well away from its handle, so this click selects the zone
            // without touching its size.
            click(at(row.zones[0].x + row.zones[0].width / 2, row.zones[0].y + row.zones[0].height / 2));
            // The handle's centre is 5 points inside the zone's corner (3 to the body's, then 6 out).
            from -= QPointF(5, 5);
        }
        // The shift by 5 pixels applies to the start and not to the end, so handle drags travel 5
        // pixels further than the row says. Both handle rows end at a limit, where this makes no
        // difference.
        drag(from, at(row.to.x(), row.to.y()));
        EXPECT_EQ(rects(), row.expected);
    }
}

TEST_F(LayoutsPageTest, ClicksSelectAndClearAndTheHandleShowsItsTooltipOnTheSelectedZone) {
    useLayout({{0, 0, 0.5, 1}, {0.5, 0, 0.5, 1}});
    const auto second = store.config().layouts.at(0).zones.at(1).id;
    click(at(0.75, 0.5));
    EXPECT_EQ(page.tab().selectedZoneID(), second);
    EXPECT_EQ(page.editorView().status().text(), "x 50.0%  y 0.0%  w 50.0%  h 100.0%");

    // The second zone ends at (1, 1), so its handle is 5 pixels in from the canvas's bottom right
    // corner. Help events take whole pixels, hence the rounding.
    const QPoint handle = (at(1, 1) - QPointF(5, 5)).toPoint();
    // Sending the help event directly asks for the tooltip at once, without hovering and waiting
    // for Qt's delay.
    QHelpEvent help(QEvent::ToolTip, handle, canvas().mapToGlobal(handle));
    QApplication::sendEvent(&canvas(), &help);
    EXPECT_EQ(QToolTip::text(), "Drag to resize");
    // The tooltip is global to the program, so it is taken down before it can reach other checks.
    QToolTip::hideText();

    // x = 0.5 is the border the zones share. Each body is drawn 3 pixels inside its zone, so this
    // point belongs to neither body and the click clears the selection.
    click(at(0.5, 0.5) + QPointF(0, 0)); // the 6 points between the two zones' bodies
    EXPECT_EQ(page.tab().selectedZoneID(), std::nullopt);
    EXPECT_EQ(page.editorView().status().text().left(5), "Click");
    EXPECT_EQ(edits, 0) << "clicks change no zone";
}

TEST_F(LayoutsPageTest, ADragWritesOncePerGridStepAndRepaintsOnlyThen) {
    useLayout({{0, 0, 0.25, 0.5}});
    // Select first, so the drag's selection is no repaint of its own.
    click(at(0.1, 0.1));
    // Read after click() has settled, so the repaint that shows the selection is already in the
    // count.
    const int paintsBefore = canvas().paintCount();
    // Ten 2.5 % steps to the right, one point at a time.
    const QPointF from = at(0.1, 0.1);
    // One move per pixel: on a canvas 600 pixels wide this makes 150 moves, with a grid step every
    // 15 pixels, so 10 of the moves change the rectangle.
    const int points = qRound(0.25 * canvas().width());
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= points; ++i) {
        send(QEvent::MouseMove, from + QPointF(i, 0), Qt::LeftButton);
        // Lets the repaint run before the next move. Without this Qt would merge the pending
        // updates into fewer paints, and the count below would come out too low.
        settle();
    }
    send(QEvent::MouseButtonRelease, from + QPointF(points, 0), Qt::NoButton);
    settle();
    EXPECT_EQ(rects(), (std::vector<Rect>{{0.25, 0, 0.25, 0.5}}));
    // Moves that stay within a grid step add neither a write nor a repaint, and neither does the
    // release.
    EXPECT_EQ(edits, 10);
    EXPECT_EQ(canvas().paintCount() - paintsBefore, 10);
}

TEST_F(LayoutsPageTest, AnEditFromElsewhereShowsAtOnce) {
    useLayout({{0, 0, 0.5, 1}});
    const int paintsBefore = canvas().paintCount();
    // Writes to the store without going through the page, so the page can learn of the change just
    // from the store's side.
    store.update([](TessadexConfig& c) {
        c.layouts.at(0).zones.push_back({Uuid::random(), {0.5, 0, 0.5, 1}});
        c.layouts.at(0).name = "Changed on disk";
    });
    settle();
    EXPECT_EQ(page.list().item(0)->text(), "Changed on disk");
    EXPECT_EQ(page.list().item(0)->data(Qt::UserRole + 1).toString(), "2");
    EXPECT_EQ(page.editorView().nameField().text(), "Changed on disk");
    EXPECT_GT(canvas().paintCount(), paintsBefore);
}

} // namespace
} // namespace tessadex::views
