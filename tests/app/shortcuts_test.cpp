/*
 * Checks how the application's keyboard shortcuts are registered, reported as taken and turned
 * into commands. One table lists each shortcut with its id and its command, and the tests derive
 * their expected order and counts from it. Registering and learning which keys are held elsewhere
 * are two steps: registerHotKeys() hands over the batch, and taken() is filled only once the
 * desktop's queue has run. The commands are merely collected in `ran`, so no window is moved here.
 */
#include "app/shortcuts.h"

#include "config/config_store.h"
#include "platform/sim/sim_desktop.h"
#include "windows/hot_key_center.h"

#include "support/printing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessadex {
namespace {

using control::Command;
using Kind = Command::Kind;
using Registration = sim::SimHotKeys::Registration;
using testing_support::rowName;

// Each member is built from those above it. The shortcuts come last and so are destroyed first,
// while the hot key center and the desktop they registered with still exist.
class ShortcutsTest : public ::testing::Test {
protected:
    sim::SimDesktop desktop;
    ConfigStore store{desktop.platform};
    HotKeyCenter hotKeys{desktop.hotkeys};
    std::vector<Command> ran;
    // A pointer, so that a test can end the shortcuts early and keep the desktop to press keys on.
    std::unique_ptr<Shortcuts> shortcuts =
        std::make_unique<Shortcuts>(desktop.platform, store, hotKeys, [this](const Command& c) { ran.push_back(c); });
};

using platform::HotKey;
using platform::Modifier;
const platform::Modifiers ctrlAlt{Modifier::ctrl, Modifier::alt};
const platform::Modifiers ctrlAltShift{Modifier::ctrl, Modifier::alt, Modifier::shift};
constexpr std::uint32_t keyReturn = 0xFF0D; // the other keys' symbols are their characters

// Every shortcut in registration order, with the id it gets and the command its
// press makes.
const std::vector<std::pair<Registration, Command>> allShortcuts{
    {{{'1', ctrlAlt}, 1}, {.kind = Kind::move, .zone = 1}},
    {{{'2', ctrlAlt}, 2}, {.kind = Kind::move, .zone = 2}},
    {{{'3', ctrlAlt}, 3}, {.kind = Kind::move, .zone = 3}},
    {{{'4', ctrlAlt}, 4}, {.kind = Kind::move, .zone = 4}},
    {{{'5', ctrlAlt}, 5}, {.kind = Kind::move, .zone = 5}},
    {{{'6', ctrlAlt}, 6}, {.kind = Kind::move, .zone = 6}},
    {{{'7', ctrlAlt}, 7}, {.kind = Kind::move, .zone = 7}},
    {{{'8', ctrlAlt}, 8}, {.kind = Kind::move, .zone = 8}},
    {{{'9', ctrlAlt}, 9}, {.kind = Kind::move, .zone = 9}},
    {{{keyReturn, ctrlAlt}, 10}, {.kind = Kind::fill}},
    {{{'0', ctrlAlt}, 11}, {.kind = Kind::arrange}},
    {{{'1', ctrlAltShift}, 12}, {.kind = Kind::share, .zone = 1, .toggle = true}},
    {{{'2', ctrlAltShift}, 13}, {.kind = Kind::share, .zone = 2, .toggle = true}},
    {{{'3', ctrlAltShift}, 14}, {.kind = Kind::share, .zone = 3, .toggle = true}},
    {{{'4', ctrlAltShift}, 15}, {.kind = Kind::share, .zone = 4, .toggle = true}},
    {{{'5', ctrlAltShift}, 16}, {.kind = Kind::share, .zone = 5, .toggle = true}},
    {{{'6', ctrlAltShift}, 17}, {.kind = Kind::share, .zone = 6, .toggle = true}},
    {{{'7', ctrlAltShift}, 18}, {.kind = Kind::share, .zone = 7, .toggle = true}},
    {{{'8', ctrlAltShift}, 19}, {.kind = Kind::share, .zone = 8, .toggle = true}},
    {{{'9', ctrlAltShift}, 20}, {.kind = Kind::share, .zone = 9, .toggle = true}},
    {{{'0', ctrlAltShift}, 21}, {.kind = Kind::stopShare}},
    {{{'z', ctrlAlt}, 22}, {.kind = Kind::restore}},
    {{{']', ctrlAlt}, 23}, {.kind = Kind::nextZone}},
    {{{'[', ctrlAlt}, 24}, {.kind = Kind::previousZone}},
};

// Keeps the table's order, since the comparison with the desktop's list is by position: a shortcut
// added or moved in the code has to be placed at the same point of the table, with the ids after
// it renumbered.
std::vector<Registration> registrations() {
    std::vector<Registration> all;
    for (const auto& [registration, command] : allShortcuts) all.push_back(registration);
    return all;
}

TEST_F(ShortcutsTest, AllTwentyFourRegisterInOneBatchInOrderAndEachPressMakesItsCommand) {
    shortcuts->registerHotKeys();
    EXPECT_EQ(registrations(), desktop.hotkeys.registrations);
    // One batch for all 24, not one request for each key.
    EXPECT_EQ(1, desktop.hotkeys.batches);
    desktop.queue.runPending();
    EXPECT_TRUE(shortcuts->taken().empty());

    std::vector<Command> expected;
    // Presses each key in table order, so comparing the two lists at the end checks both the
    // command of every press and that none ran twice.
    for (const auto& [registration, command] : allShortcuts) {
        EXPECT_TRUE(desktop.hotkeys.press(registration.key));
        expected.push_back(command);
    }
    EXPECT_EQ(expected, ran);

    desktop.hotkeys.deliver(99); // an id nobody registered
    EXPECT_EQ(expected.size(), ran.size());
}

// `held` is what another application has, in no particular order; `taken` is the text expected for
// it, in registration order.
struct TakenRow {
    std::string name;
    std::vector<HotKey> held;
    std::vector<std::string> taken;
};

class TakenShortcuts : public ShortcutsTest, public ::testing::WithParamInterface<TakenRow> {};

TEST_P(TakenShortcuts, AreListedInRegistrationOrderOnceTheDesktopHasAnswered) {
    const auto& row = GetParam();
    // Has to be set before registering, as that is when the keys are claimed.
    desktop.hotkeys.heldElsewhere = row.held;

    shortcuts->registerHotKeys();
    EXPECT_TRUE(shortcuts->taken().empty()) << "not answered yet";
    desktop.queue.runPending();

    EXPECT_EQ(row.taken, shortcuts->taken());
    // What is taken is missing from the registrations and nothing else is: with three keys held,
    // 24 - 3 = 21 remain.
    EXPECT_EQ(allShortcuts.size() - row.taken.size(), desktop.hotkeys.registrations.size());
}

// Three of the rows list the held keys out of order on purpose. In BothZeros the ids are 21, 11
// and 20, so the expected texts come as 11, 20, 21: Ctrl+Alt+0, then Shift+9, then Shift+0.
INSTANTIATE_TEST_SUITE_P(Rows, TakenShortcuts,
                         ::testing::Values(TakenRow{"ControlOptionOne", {{'1', ctrlAlt}}, {"Ctrl+Alt+1"}},
                                           TakenRow{"ReturnAndOne",
                                                    {{keyReturn, ctrlAlt}, {'1', ctrlAlt}},
                                                    {"Ctrl+Alt+1", "Ctrl+Alt+Return"}},
                                           TakenRow{"BothZeros",
                                                    {{'0', ctrlAltShift}, {'0', ctrlAlt}, {'9', ctrlAltShift}},
                                                    {"Ctrl+Alt+0", "Ctrl+Alt+Shift+9", "Ctrl+Alt+Shift+0"}},
                                           TakenRow{"RestoreAndBrackets",
                                                    {{'[', ctrlAlt}, {'z', ctrlAlt}, {']', ctrlAlt}},
                                                    {"Ctrl+Alt+Z", "Ctrl+Alt+]", "Ctrl+Alt+["}}),
                         rowName<TakenRow>);

TEST_F(ShortcutsTest, WithCtrlAltOneTakenCtrlAltTwoStillMovesIntoZoneTwo) {
    desktop.hotkeys.heldElsewhere = {{'1', ctrlAlt}};
    shortcuts->registerHotKeys();
    desktop.queue.runPending();

    // With the first key refused, the second heads the list. The press below must still mean zone
    // 2, so the command may not be worked out from the position among the keys that were granted.
    EXPECT_EQ((HotKey{'2', ctrlAlt}), desktop.hotkeys.registrations.front().key);
    EXPECT_TRUE(desktop.hotkeys.press({'2', ctrlAlt}));
    EXPECT_FALSE(desktop.hotkeys.press({'1', ctrlAlt}));
    EXPECT_EQ((std::vector<Command>{{.kind = Kind::move, .zone = 2}}), ran);
}

TEST_F(ShortcutsTest, AnAnswerForKeysNoLongerChosenIsDropped) {
    desktop.hotkeys.heldElsewhere = {{'1', ctrlAlt}};
    shortcuts->registerHotKeys();
    store.update([](TessadexConfig& c) { c.shortcutKeys = ShortcutKeys::controlCommand; });
    // Registers again before the queue has run, so the answer to the first batch is still on its
    // way when the keys change. Taking it in would list Ctrl+Alt+1 for a set that no longer
    // applies.
    shortcuts->registerHotKeys();
    desktop.queue.runPending();

    EXPECT_TRUE(shortcuts->taken().empty()) << "Ctrl+Alt+1 was taken, but Ctrl+Alt is no longer wanted";
    // The first batch's 23 granted keys must be given back; otherwise they would be counted here
    // beside the 24 new ones.
    EXPECT_EQ(allShortcuts.size(), desktop.hotkeys.registrations.size()) << "only the Ctrl+Super set";
    EXPECT_TRUE(desktop.hotkeys.press({'1', {Modifier::ctrl, Modifier::super}}));
    EXPECT_FALSE(desktop.hotkeys.press({'2', ctrlAlt}));
}

TEST_F(ShortcutsTest, ShortcutsEndWithTheirOwner) {
    shortcuts->registerHotKeys();
    desktop.queue.runPending();
    // Only the shortcuts go; the hot key center stays. Each press must therefore find no
    // registration, and nothing may call the handler of the object that is gone.
    shortcuts.reset();

    for (const auto& [registration, command] : allShortcuts) EXPECT_FALSE(desktop.hotkeys.press(registration.key));
    EXPECT_TRUE(ran.empty());
}

} // namespace
} // namespace tessadex
