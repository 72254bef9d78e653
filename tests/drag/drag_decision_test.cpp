/*
 * Tests the decisions of a window drag without a real drag: onEvent() takes a phase and an
 * Observation and gives the next phase, an overlay action and notes; onRelease() says whether and
 * where the window snaps. A drag goes from Pressed, through Watching once a window is found, to
 * Moving once it has really moved, or else to GivenUp. A table row is one such step by itself.
 * Phases and actions are turned into short texts, so a row can state its expectation in words and
 * a failure can be read.
 */
#include "drag/drag_decision.h"

#include "platform/sim/sim_desktop.h"

#include "drag_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tessadex {

namespace {

using namespace drag;
using testing_support::rowName;

constexpr platform::WindowId window = 7;
// Main's usable area is its second rectangle: 25 points at the top are left out, so zones divide
// 1920 by 1055 from y 25 down.
const platform::Screen mainScreen = sim::makeScreen({0, 0, 1920, 1080}, {0, 25, 1920, 1055}, "Main", 1);
const ZoneLayout thirds = testing_support::thirds();
const Rect start{100, 100, 800, 600}; // the desktop's space

// Prints whole numbers without decimals, as a stream does by default, which the expected texts
// rely on.
std::string text(const Rect& r) {
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
    return out.str();
}

// Indices are counted from 0. A space goes in before every index but the first, which is told by
// out being no longer than its opening bracket: 0 and 1 give [0 1].
std::string text(const ZoneTarget& zones) {
    std::string out = "[";
    for (const auto i : zones.indices) out += (out.size() > 1 ? " " : "") + std::to_string(i);
    return out + "]";
}

// The overloads lean on the ones before them, this one on the zones and Moving's on this one, so a
// new overload belongs above its first use.
std::string text(const std::optional<Target>& target) {
    return target ? text(target->zones) + " on " + target->screen.localizedName : "no target";
}

// A phase in a few words, so that a row can say what it expects.
std::string text(const Phase& phase) {
    // One overload for each alternative: std::visit does not compile if one is missing, so a new
    // phase has to be given its words here.
    struct Describe {
        std::string operator()(const Idle&) const { return "idle"; }
        std::string operator()(const Pressed&) const { return "pressed"; }
        std::string operator()(const GivenUp&) const { return "given up"; }
        // Both frames are printed because they change separately: origin is where a move is
        // measured from, last the frame read most recently.
        std::string operator()(const Watching& w) const {
            return "watching " + std::to_string(w.window) + " from " + text(w.origin) + " last " + text(w.last);
        }
        std::string operator()(const Moving& m) const {
            return "moving " + std::to_string(m.window) + ", " + text(m.target);
        }
    };
    return std::visit(Describe{}, phase);
}

std::string text(const OverlayAction& action) {
    struct Describe {
        std::string operator()(const LeaveOverlay&) const { return "leave"; }
        std::string operator()(const HideOverlay&) const { return "hide"; }
        std::string operator()(const ShowOverlay& s) const { return "show " + text(s.target) + " of " + s.layout.name; }
    };
    return std::visit(Describe{}, action);
}

// A lookup that found the window. The first value is what the UntrustedGivesUp row sets to false;
// byHitTest tells a window found by hit test from the focused one standing in, which changes only
// the note.
Lookup found(Rect frame, bool byHitTest = true) {
    return Lookup{true, platform::Window{window, 0, platform::WindowType::normal, false, frame, false, false},
                  byHitTest};
}

// The modifier held and the pointer over the main display's first third.
Observation held(Point pointer = {300, 500}) {
    // The frame stays unset, which a watched window takes as unreadable, and the lookup and the
    // switch keep their defaults. Rows change just the fields they are about.
    Observation seen;
    seen.modifierHeld = true;
    seen.pointer = pointer;
    seen.screen = mainScreen;
    seen.layout = thirds;
    return seen;
}

// The target under the pointer on the main display.
Target at(Point pointer) { return Target{mainScreen, *Geometry::target(pointer, mainScreen, thirds)}; }

struct EventRow {
    std::string name;
    Phase phase;
    Observation seen;
    std::string next;
    std::string overlay;
    std::vector<Note> notes;
};

// A failing row is named, not dumped as bytes.
void PrintTo(const EventRow& row, std::ostream* os) { *os << row.name; }

class DragEvent : public ::testing::TestWithParam<EventRow> {};

TEST_P(DragEvent, DecidesThePhaseAndTheOverlay) {
    const auto& row = GetParam();
    // Nothing carries over between rows: the phase handed in is all the history the decision is
    // given.
    const Decision decision = onEvent(row.phase, row.seen);
    EXPECT_EQ(row.next, text(decision.phase));
    EXPECT_EQ(row.overlay, text(decision.overlay));
    // Order counts: moving comes before newTarget when one event brings both.
    EXPECT_EQ(row.notes, decision.notes);
}

const Watching watching{window, start, start};
// Built from mainScreen and thirds by way of at(), so it must stay below them: globals of one file
// are initialized in order. x 960 lies in the middle third, 640 to 1280.
const Moving targeting{window, at({960, 500})}; // the middle third

// Works on its own copy, so a base such as held() can be changed for one row without touching
// others.
Observation with(Observation seen, const std::function<void(Observation&)>& change) {
    change(seen);
    return seen;
}

// Pressed without the modifier, or while switched off, stays pressed, so the drag can still be
// taken up later; a failed lookup ends it, as GivenUp stays put even with the modifier held.
// Pointer positions select the zones: x 650 is 10 past the border at 640 and spans zones 0 and 1,
// while y 55, 30 below the usable top at 25, takes all three. When the modifier goes or snapping
// is switched off during a move, the target is dropped but the phase stays Moving and keeps the
// window.
INSTANTIATE_TEST_SUITE_P(Cases, DragEvent,
                         ::testing::Values(EventRow{"IdleIgnoresEverything", Idle{}, held(), "idle", "leave", {}},
                                           // Looking for the window.
                                           EventRow{"PressedWithoutTheModifierWaits",
                                                    Pressed{},
                                                    with(held(), [](Observation& o) { o.modifierHeld = false; }),
                                                    "pressed",
                                                    "hide",
                                                    {Note::noModifier}},
                                           EventRow{"PressedWhileSwitchedOffWaits",
                                                    Pressed{},
                                                    with(held(), [](Observation& o) { o.enabled = false; }),
                                                    "pressed",
                                                    "hide",
                                                    {Note::disabled}},
                                           EventRow{"UntrustedGivesUp",
                                                    Pressed{},
                                                    with(held(),
                                                         [](Observation& o) {
                                                             // Ends in the same phase as the empty Lookup{} of
                                                             // the next row; the note alone differs, untrusted
                                                             // against noWindow.
                                                             o.lookup = Lookup{false, std::nullopt, false};
                                                         }),
                                                    "given up",
                                                    "leave",
                                                    {Note::untrusted}},
                                           EventRow{"NoWindowGivesUp",
                                                    Pressed{},
                                                    with(held(), [](Observation& o) { o.lookup = Lookup{}; }),
                                                    "given up",
                                                    "leave",
                                                    {Note::noWindow}},
                                           EventRow{"FoundWindowIsWatchedFromWhereItIs",
                                                    Pressed{},
                                                    with(held(), [](Observation& o) { o.lookup = found(start); }),
                                                    "watching 7 from (100, 100, 800, 600) last (100, 100, 800, 600)",
                                                    "leave",
                                                    {Note::foundByHitTest, Note::notMoving}},
                                           EventRow{
                                               "FocusedWindowStandsIn",
                                               Pressed{},
                                               with(held(), [](Observation& o) { o.lookup = found(start, false); }),
                                               "watching 7 from (100, 100, 800, 600) last (100, 100, 800, 600)",
                                               "leave",
                                               {Note::foundFocused, Note::notMoving}},
                                           EventRow{"GivenUpStaysSo", GivenUp{}, held(), "given up", "leave", {}},
                                           // Watching the window: a move, not a resize, starts targeting.
                                           EventRow{"TwoPointsIsNotAMove",
                                                    watching,
                                                    with(held(),
                                                         [](Observation& o) {
                                                             // One point right and one up, two together: too
                                                             // little. The origin stays while last takes the new
                                                             // frame, so slow movement adds up from the origin
                                                             // and is not lost between events.
                                                             o.frame = Rect{101, 99, 800, 600};
                                                         }),
                                                    "watching 7 from (100, 100, 800, 600) last (101, 99, 800, 600)",
                                                    "leave",
                                                    {Note::notMoving}},
                                           EventRow{"ThreePointsIsAMoveAndTargets",
                                                    watching,
                                                    with(held(),
                                                         [](Observation& o) {
                                                             // Two points right and one up make three, which
                                                             // counts as a move. The same event goes on to pick
                                                             // the target, the first third under the pointer at x
                                                             // 300, so there are two notes and the overlay shows
                                                             // at once.
                                                             o.frame = Rect{102, 99, 800, 600};
                                                         }),
                                                    "moving 7, [0] on Main",
                                                    "show [0] on Main of Thirds",
                                                    {Note::moving, Note::newTarget}},
                                           EventRow{"SizeWithinAPointIsUnchanged",
                                                    watching,
                                                    with(held(),
                                                         [](Observation& o) {
                                                             // Width and height are off by 0.9 each, less than
                                                             // one point, so the size counts as unchanged and the
                                                             // 10 points to the right as a move.
                                                             o.frame = Rect{110, 100, 800.9, 599.1};
                                                         }),
                                                    "moving 7, [0] on Main",
                                                    "show [0] on Main of Thirds",
                                                    {Note::moving, Note::newTarget}},
                                           EventRow{"AResizeStepIsNotAMove",
                                                    watching,
                                                    with(held(),
                                                         [](Observation& o) {
                                                             // The left edge goes 50 right and the width shrinks
                                                             // by 50, so the right edge stays at 900. Although x
                                                             // has changed by far more than three points, the new
                                                             // size rules out a move. last takes the new frame
                                                             // and the origin is kept.
                                                             o.frame = Rect{150, 100, 750, 600};
                                                         }),
                                                    "watching 7 from (100, 100, 800, 600) last (150, 100, 750, 600)",
                                                    "leave",
                                                    {Note::notMoving}},
                                           EventRow{"ANewSizeReadTwiceBecomesTheOrigin",
                                                    Watching{window, {0, 25, 1920, 1055}, start},
                                                    with(held(),
                                                         [](Observation& o) {
                                                             // The origin has another size, last already has 800
                                                             // by 600, and now that size is read a second time.
                                                             // The frame then becomes the origin, so the jump
                                                             // from (0, 25) to (100, 100) does not pass for a
                                                             // move. In the resize row above, the size was new at
                                                             // that very event, so the origin stayed.
                                                             o.frame = Rect{100, 100, 800, 600};
                                                         }),
                                                    "watching 7 from (100, 100, 800, 600) last (100, 100, 800, 600)",
                                                    "leave",
                                                    {Note::newSize, Note::notMoving}},
                                           EventRow{"UnreadableFrameIsIgnored",
                                                    watching,
                                                    held(),
                                                    "watching 7 from (100, 100, 800, 600) last (100, 100, 800, 600)",
                                                    "leave",
                                                    {}},
                                           EventRow{"WatchingWithoutTheModifierKeepsTheWindow",
                                                    watching,
                                                    with(held(), [](Observation& o) { o.modifierHeld = false; }),
                                                    "watching 7 from (100, 100, 800, 600) last (100, 100, 800, 600)",
                                                    "hide",
                                                    {Note::noModifier}},
                                           // Moving: the overlay follows the pointer.
                                           EventRow{"SameTargetIsShownAgainWithoutANote",
                                                    targeting,
                                                    held({960, 500}),
                                                    "moving 7, [1] on Main",
                                                    "show [1] on Main of Thirds",
                                                    {}},
                                           EventRow{"SpanOfTwoZones",
                                                    targeting,
                                                    held({650, 500}),
                                                    "moving 7, [0 1] on Main",
                                                    "show [0 1] on Main of Thirds",
                                                    {Note::newTarget}},
                                           EventRow{"TopStripTakesAllZones",
                                                    targeting,
                                                    held({960, 55}),
                                                    "moving 7, [0 1 2] on Main",
                                                    "show [0 1 2] on Main of Thirds",
                                                    {Note::newTarget}},
                                           EventRow{"NoDisplayUnderThePointer",
                                                    targeting,
                                                    with(held({500, -300}),
                                                         [](Observation& o) {
                                                             o.screen.reset();
                                                             // The pointer at y -300 is above Main, so display
                                                             // and layout are both absent and the note is
                                                             // noScreen. The next two rows keep the display and
                                                             // get noZones instead.
                                                             o.layout.reset();
                                                         }),
                                                    "moving 7, no target",
                                                    "hide",
                                                    {Note::noScreen}},
                                           EventRow{"DisplayWithoutLayout",
                                                    targeting,
                                                    with(held(), [](Observation& o) { o.layout.reset(); }),
                                                    "moving 7, no target",
                                                    "hide",
                                                    {Note::noZones}},
                                           EventRow{"LayoutWithoutZones",
                                                    targeting,
                                                    with(held(), [](Observation& o) { o.layout->zones.clear(); }),
                                                    "moving 7, no target",
                                                    "hide",
                                                    {Note::noZones}},
                                           EventRow{"ModifierReleasedDropsTheTargetButKeepsMoving",
                                                    targeting,
                                                    with(held(), [](Observation& o) { o.modifierHeld = false; }),
                                                    "moving 7, no target",
                                                    "hide",
                                                    {Note::noModifier}},
                                           EventRow{"SwitchedOffDropsTheTargetButKeepsMoving",
                                                    targeting,
                                                    with(held(), [](Observation& o) { o.enabled = false; }),
                                                    "moving 7, no target",
                                                    "hide",
                                                    {Note::disabled}}),
                         rowName<EventRow>);

// frame is the expected result, and an empty one means that no snap may happen.
struct ReleaseRow {
    std::string name;
    Phase phase;
    bool enabled;
    bool modifierHeld;
    std::optional<Rect> frame;
};

// gtest finds this by the type of its argument, so it has to stay in the namespace of ReleaseRow.
void PrintTo(const ReleaseRow& row, std::ostream* os) { *os << row.name; }

class DragRelease : public ::testing::TestWithParam<ReleaseRow> {};

TEST_P(DragRelease, SnapsOnlyAMovingWindowWithATarget) {
    const auto& row = GetParam();
    // 8 is the gap. The first third is 640 wide and the usable area starts at y 25: x 0 + 8, y 25
    // + 8 = 33, width 640 - 8 - 4 = 628, height 1055 - 16 = 1039. The middle third gives up half a
    // gap on either side: x 640 + 4 = 644, width 640 - 8 = 632.
    const auto snap = onRelease(row.phase, row.enabled, row.modifierHeld, 8);
    ASSERT_EQ(row.frame.has_value(), snap.has_value());
    if (!snap) return;
    EXPECT_EQ(*row.frame, snap->frame);
    EXPECT_EQ(window, snap->window);
    // Reached only by rows that expect a frame, and those must hold Moving with a target; std::get
    // would throw for another phase.
    EXPECT_EQ(std::get<Moving>(row.phase).target->zones, snap->zones);
}

// In the ModifierReleased and SwitchedOff rows the phase still has its target, so the release must
// check the two flags itself rather than count on an earlier event having dropped it. The rows
// after them have both flags set but no target to snap to.
INSTANTIATE_TEST_SUITE_P(Cases, DragRelease,
                         ::testing::Values(ReleaseRow{"TargetWithTheModifier", Moving{window, at({300, 500})}, true,
                                                      true, Rect{8, 33, 628, 1039}},
                                           ReleaseRow{"MiddleThird", targeting, true, true, Rect{644, 33, 632, 1039}},
                                           ReleaseRow{"ModifierReleased", targeting, true, false, std::nullopt},
                                           ReleaseRow{"SwitchedOff", targeting, false, true, std::nullopt},
                                           ReleaseRow{"MovingWithoutTarget", Moving{window, std::nullopt}, true, true,
                                                      std::nullopt},
                                           ReleaseRow{"StillWatching", watching, true, true, std::nullopt},
                                           ReleaseRow{"GivenUp", GivenUp{}, true, true, std::nullopt},
                                           ReleaseRow{"Idle", Idle{}, true, true, std::nullopt}),
                         rowName<ReleaseRow>);

} // namespace
} // namespace tessadex
