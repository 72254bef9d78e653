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

class ShortcutsTest : public ::testing::Test {
protected:
    sim::SimDesktop desktop;
    ConfigStore store{desktop.platform};
    HotKeyCenter hotKeys{desktop.hotkeys};
    std::vector<Command> ran;
    std::unique_ptr<Shortcuts> shortcuts =
        std::make_unique<Shortcuts>(desktop.platform, store, hotKeys, [this](const Command& c) { ran.push_back(c); });
};

// Every shortcut in registration order, with the id it gets when all register and
// the command its press makes.
const std::vector<std::pair<Registration, Command>> allShortcuts{
    {{18, 6144, 1}, {.kind = Kind::move, .zone = 1}},
    {{19, 6144, 2}, {.kind = Kind::move, .zone = 2}},
    {{20, 6144, 3}, {.kind = Kind::move, .zone = 3}},
    {{21, 6144, 4}, {.kind = Kind::move, .zone = 4}},
    {{23, 6144, 5}, {.kind = Kind::move, .zone = 5}},
    {{22, 6144, 6}, {.kind = Kind::move, .zone = 6}},
    {{26, 6144, 7}, {.kind = Kind::move, .zone = 7}},
    {{28, 6144, 8}, {.kind = Kind::move, .zone = 8}},
    {{25, 6144, 9}, {.kind = Kind::move, .zone = 9}},
    {{36, 6144, 10}, {.kind = Kind::fill}},
    {{29, 6144, 11}, {.kind = Kind::arrange}},
    {{18, 6656, 12}, {.kind = Kind::share, .zone = 1, .toggle = true}},
    {{19, 6656, 13}, {.kind = Kind::share, .zone = 2, .toggle = true}},
    {{20, 6656, 14}, {.kind = Kind::share, .zone = 3, .toggle = true}},
    {{21, 6656, 15}, {.kind = Kind::share, .zone = 4, .toggle = true}},
    {{23, 6656, 16}, {.kind = Kind::share, .zone = 5, .toggle = true}},
    {{22, 6656, 17}, {.kind = Kind::share, .zone = 6, .toggle = true}},
    {{26, 6656, 18}, {.kind = Kind::share, .zone = 7, .toggle = true}},
    {{28, 6656, 19}, {.kind = Kind::share, .zone = 8, .toggle = true}},
    {{25, 6656, 20}, {.kind = Kind::share, .zone = 9, .toggle = true}},
    {{29, 6656, 21}, {.kind = Kind::stopShare}},
    {{6, 6144, 22}, {.kind = Kind::restore}},
    {{30, 6144, 23}, {.kind = Kind::nextZone}},
    {{33, 6144, 24}, {.kind = Kind::previousZone}},
};

std::vector<Registration> registrations() {
    std::vector<Registration> all;
    for (const auto& [registration, command] : allShortcuts) all.push_back(registration);
    return all;
}

TEST_F(ShortcutsTest, AllTwentyFourRegisterInOrderAndEachPressMakesItsCommand) {
    shortcuts->registerHotKeys();
    EXPECT_EQ(registrations(), desktop.hotkeys.registrations);
    EXPECT_TRUE(shortcuts->taken().empty());

    std::vector<Command> expected;
    for (const auto& [registration, command] : allShortcuts) {
        EXPECT_TRUE(desktop.hotkeys.press(registration.keyCode, registration.modifiers));
        expected.push_back(command);
    }
    EXPECT_EQ(expected, ran);

    desktop.hotkeys.deliver(99); // an id nobody registered
    EXPECT_EQ(expected.size(), ran.size());
}

struct TakenRow {
    std::string name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> held;
    std::vector<std::string> taken;
};

class TakenShortcuts : public ShortcutsTest, public ::testing::WithParamInterface<TakenRow> {};

TEST_P(TakenShortcuts, AreListedInRegistrationOrder) {
    const auto& row = GetParam();
    desktop.hotkeys.heldElsewhere = {row.held.begin(), row.held.end()};

    shortcuts->registerHotKeys();

    EXPECT_EQ(row.taken, shortcuts->taken());
    EXPECT_EQ(allShortcuts.size() - row.taken.size(), desktop.hotkeys.registrations.size());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TakenShortcuts,
    ::testing::Values(TakenRow{"ControlOptionOne", {{18, 6144}}, {"Ctrl+Alt+1"}},
                      TakenRow{"ReturnAndOne", {{36, 6144}, {18, 6144}}, {"Ctrl+Alt+1", "Ctrl+Alt+Return"}},
                      TakenRow{"BothZeros",
                               {{29, 6656}, {29, 6144}, {25, 6656}},
                               {"Ctrl+Alt+0", "Ctrl+Alt+Shift+9", "Ctrl+Alt+Shift+0"}},
                      TakenRow{"RestoreAndBrackets",
                               {{33, 6144}, {6, 6144}, {30, 6144}},
                               {"Ctrl+Alt+Z", "Ctrl+Alt+]", "Ctrl+Alt+["}}),
    rowName<TakenRow>);

TEST_F(ShortcutsTest, WithCtrlAltOneTakenCtrlAltTwoStillMovesIntoZoneTwo) {
    desktop.hotkeys.heldElsewhere = {{18, 6144}};
    shortcuts->registerHotKeys();

    EXPECT_EQ((Registration{19, 6144, 1}), desktop.hotkeys.registrations.front());
    EXPECT_TRUE(desktop.hotkeys.press(19, 6144));
    EXPECT_FALSE(desktop.hotkeys.press(18, 6144));
    EXPECT_EQ((std::vector<Command>{{.kind = Kind::move, .zone = 2}}), ran);
}

TEST_F(ShortcutsTest, ShortcutsEndWithTheirOwner) {
    shortcuts->registerHotKeys();
    shortcuts.reset();

    for (const auto& [registration, command] : allShortcuts)
        EXPECT_FALSE(desktop.hotkeys.press(registration.keyCode, registration.modifiers));
    EXPECT_TRUE(ran.empty());
}

} // namespace
} // namespace tessadex
