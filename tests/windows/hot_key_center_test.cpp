/*
 * Drives a registry of global hot keys on a simulated desktop. Shortcuts get ids counted up from
 * 1, and a press comes back as an id that selects the handler to run. The positions of the keys
 * held elsewhere arrive as a separate answer, delivered only when the simulated main queue is run.
 * A batch stays registered while its subscription is held, so the tests keep it in a local.
 */
#include "windows/hot_key_center.h"

#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using platform::HotKey;
using platform::Modifier;
using Registration = sim::SimHotKeys::Registration;
using Taken = std::vector<std::size_t>;

const platform::Modifiers ctrlAlt{Modifier::ctrl, Modifier::alt};
const platform::Modifiers ctrlAltShift{Modifier::ctrl, Modifier::alt, Modifier::shift};

class HotKeyCenterTest : public ::testing::Test {
protected:
    sim::SimDesktop desktop;
    // Built from the desktop, so it has to be declared after it; it is then also destroyed first.
    HotKeyCenter center{desktop.hotkeys};
    std::vector<std::string> fired;
    // Empty until the answer arrives. An answer with no key taken is an empty vector inside, not
    // an empty optional.
    std::optional<Taken> answer;

    HotKeyCenter::Shortcut shortcut(HotKey key, std::string name) {
        return {key, [this, name] { fired.push_back(name); }};
    }
    platform::Subscription registerAll(std::vector<HotKeyCenter::Shortcut> shortcuts) {
        return center.registerHotKeys(std::move(shortcuts), [this](Taken taken) { answer = std::move(taken); });
    }
};

TEST_F(HotKeyCenterTest, TheAnswerNamesTheTakenByPositionAndOnlyTheOthersFire) {
    desktop.hotkeys.heldElsewhere = {{'1', ctrlAlt}, {'3', ctrlAlt}};

    const auto batch = registerAll({shortcut({'1', ctrlAlt}, "one"), shortcut({'2', ctrlAlt}, "two"),
                                    shortcut({'3', ctrlAlt}, "three"), shortcut({'4', ctrlAlt}, "four"),
                                    shortcut({'2', ctrlAltShift}, "shift two")});
    EXPECT_FALSE(answer) << "answered on the main queue";
    desktop.queue.runPending();
    EXPECT_EQ((Taken{0, 2}), answer);

    // A refused key still uses up its id: '1' and '3' had 1 and 3, so the others hold 2, 4 and 5.
    EXPECT_EQ((std::vector<Registration>{{{'2', ctrlAlt}, 2}, {{'4', ctrlAlt}, 4}, {{'2', ctrlAltShift}, 5}}),
              desktop.hotkeys.registrations);
    EXPECT_FALSE(desktop.hotkeys.press({'1', ctrlAlt})); // held elsewhere: never reaches us
    EXPECT_TRUE(desktop.hotkeys.press({'4', ctrlAlt}));
    EXPECT_TRUE(desktop.hotkeys.press({'2', ctrlAltShift}));
    EXPECT_TRUE(desktop.hotkeys.press({'2', ctrlAlt}));
    desktop.hotkeys.deliver(1); // the id of a taken one
    EXPECT_EQ((std::vector<std::string>{"four", "shift two", "two"}), fired);
}

TEST_F(HotKeyCenterTest, APressBeforeTheAnswerRunsItsHandler) {
    const auto batch = registerAll({shortcut({'1', ctrlAlt}, "one")});
    // The queue has not been run, so the answer is still pending when this press arrives.
    EXPECT_TRUE(desktop.hotkeys.press({'1', ctrlAlt}));
    EXPECT_EQ(std::vector<std::string>{"one"}, fired);
}

TEST_F(HotKeyCenterTest, PressHandlerIsInstalledOnceOnFirstRegistration) {
    EXPECT_EQ(0, desktop.hotkeys.installs);
    desktop.hotkeys.heldElsewhere = {{'0', ctrlAlt}};

    // The only key is held elsewhere, yet the press handler goes in: installing it does not depend
    // on winning a key.
    const auto first = registerAll({shortcut({'0', ctrlAlt}, "zero")});
    EXPECT_EQ(1, desktop.hotkeys.installs);
    const auto second = registerAll({shortcut({0xFF0D, ctrlAlt}, "return"), shortcut({'0', ctrlAltShift}, "z")});
    EXPECT_EQ(1, desktop.hotkeys.installs);
}

TEST_F(HotKeyCenterTest, FireRunsOnlyTheHandlerOfThatId) {
    const auto batch = registerAll({shortcut({'1', ctrlAlt}, "first"), shortcut({'2', ctrlAlt}, "second")});

    // The batch has ids 1 and 2, so 0 and 3 lie just outside on either side.
    center.fire(2);
    center.fire(0);
    center.fire(3);
    desktop.hotkeys.deliver(42); // a press whose id nobody registered

    EXPECT_EQ(std::vector<std::string>{"second"}, fired);
}

TEST_F(HotKeyCenterTest, AnEndedBatchGivesItsKeysBackAndHearsNoAnswer) {
    auto first = registerAll({shortcut({'1', ctrlAlt}, "first")});
    std::optional<Taken> secondAnswer;
    const auto second = center.registerHotKeys({shortcut({'2', ctrlAlt}, "second")},
                                               [&](Taken taken) { secondAnswer = std::move(taken); });
    // Ended while both answers are still waiting in the queue: this one must be dropped, the other
    // delivered.
    first.reset();
    desktop.queue.runPending();

    EXPECT_FALSE(answer) << "the ended batch";
    EXPECT_EQ(Taken{}, secondAnswer);
    // Ending the first batch does not renumber the second, which keeps id 2.
    EXPECT_EQ((std::vector<Registration>{{{'2', ctrlAlt}, 2}}), desktop.hotkeys.registrations);
    desktop.hotkeys.deliver(1);
    desktop.hotkeys.press({'2', ctrlAlt});
    EXPECT_EQ(std::vector<std::string>{"second"}, fired);
}

TEST(HotKeyCenterLifetime, PressOrAnswerAfterTheRegistryIsGoneDoesNothing) {
    sim::SimDesktop desktop;
    int presses = 0;
    bool answered = false;
    auto center = std::make_unique<HotKeyCenter>(desktop.hotkeys);
    const auto batch =
        center->registerHotKeys({{{'1', ctrlAlt}, [&presses] { ++presses; }}}, [&answered](Taken) { answered = true; });
    // Shows that the handler was live, so an unchanged count after the reset means something.
    ASSERT_TRUE(desktop.hotkeys.press({'1', ctrlAlt}));
    ASSERT_EQ(1, presses);

    center.reset();
    desktop.hotkeys.press({'1', ctrlAlt});
    desktop.queue.runPending();
    EXPECT_EQ(1, presses);
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace tessadex
