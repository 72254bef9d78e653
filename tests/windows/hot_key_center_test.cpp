#include "windows/hot_key_center.h"

#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using Registration = sim::SimHotKeys::Registration;

class HotKeyCenterTest : public ::testing::Test {
protected:
    sim::SimDesktop desktop;
    HotKeyCenter center{desktop.hotkeys};
    std::vector<std::string> fired;

    std::function<void()> record(std::string name) {
        return [this, name] { fired.push_back(name); };
    }
};

TEST_F(HotKeyCenterTest, IdsAreConsecutiveOverSuccessfulRegistrationsOnly) {
    desktop.hotkeys.heldElsewhere = {{18, 6144}, {20, 6144}};

    const auto one = center.registerHotKey(18, 6144, record("one"));
    const auto two = center.registerHotKey(19, 6144, record("two"));
    const auto three = center.registerHotKey(20, 6144, record("three"));
    const auto four = center.registerHotKey(21, 6144, record("four"));
    const auto shiftTwo = center.registerHotKey(19, 6656, record("shift two"));
    EXPECT_FALSE(one);
    EXPECT_TRUE(two);
    EXPECT_FALSE(three);
    EXPECT_TRUE(four);
    EXPECT_TRUE(shiftTwo);

    EXPECT_EQ((std::vector<Registration>{{19, 6144, 1}, {21, 6144, 2}, {19, 6656, 3}}), desktop.hotkeys.registrations);

    EXPECT_FALSE(desktop.hotkeys.press(18, 6144)); // held elsewhere: never reaches us
    EXPECT_TRUE(desktop.hotkeys.press(21, 6144));
    EXPECT_TRUE(desktop.hotkeys.press(19, 6656));
    EXPECT_TRUE(desktop.hotkeys.press(19, 6144));
    EXPECT_EQ((std::vector<std::string>{"four", "shift two", "two"}), fired);
}

TEST_F(HotKeyCenterTest, PressHandlerIsInstalledOnceOnFirstRegistrationEvenWhenItFails) {
    EXPECT_EQ(0, desktop.hotkeys.installs);
    desktop.hotkeys.heldElsewhere = {{29, 6144}};

    EXPECT_FALSE(center.registerHotKey(29, 6144, record("zero")));
    EXPECT_EQ(1, desktop.hotkeys.installs);
    const auto enter = center.registerHotKey(36, 6144, record("return"));
    const auto shiftZero = center.registerHotKey(29, 6656, record("shift zero"));
    EXPECT_TRUE(enter);
    EXPECT_TRUE(shiftZero);
    EXPECT_EQ(1, desktop.hotkeys.installs);
}

TEST_F(HotKeyCenterTest, FireRunsOnlyTheHandlerOfThatId) {
    const auto first = center.registerHotKey(18, 6144, record("first"));
    const auto second = center.registerHotKey(19, 6144, record("second"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);

    center.fire(2);
    center.fire(0);
    center.fire(3);
    desktop.hotkeys.deliver(42); // a press whose id nobody registered

    EXPECT_EQ(std::vector<std::string>{"second"}, fired);
}

TEST_F(HotKeyCenterTest, AnEndedRegistrationNoLongerRunsItsHandler) {
    auto first = center.registerHotKey(18, 6144, record("first"));
    const auto second = center.registerHotKey(19, 6144, record("second"));
    first.reset();

    desktop.hotkeys.press(18, 6144);
    desktop.hotkeys.press(19, 6144);
    EXPECT_EQ(std::vector<std::string>{"second"}, fired);
}

TEST(HotKeyCenterLifetime, PressAfterTheRegistryIsGoneDoesNothing) {
    sim::SimDesktop desktop;
    int presses = 0;
    auto center = std::make_unique<HotKeyCenter>(desktop.hotkeys);
    const auto registration = center->registerHotKey(18, 6144, [&presses] { ++presses; });
    ASSERT_TRUE(registration);
    ASSERT_TRUE(desktop.hotkeys.press(18, 6144));
    ASSERT_EQ(1, presses);

    center.reset();
    desktop.hotkeys.press(18, 6144);
    EXPECT_EQ(1, presses);
}

} // namespace
} // namespace tessadex
