/*
 * Checks which observers hear about a tab change and for how long. Each test builds its own
 * SettingsNav, holds on to the Observation objects that observe returns while it wants calls, then
 * drives setTab and compares what the callbacks recorded.
 */
#include "settings/settings_nav.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tessadex {
namespace {

TEST(SettingsNavTest, StartsOnLayoutsAndTellsEveryObserverOfEverySetting) {
    SettingsNav nav;
    EXPECT_EQ(nav.tab(), SettingsTab::layouts);

    std::vector<SettingsTab> first, second;
    const auto a = nav.observe([&](SettingsTab tab) { first.push_back(tab); });
    const auto b = nav.observe([&](SettingsTab tab) { second.push_back(tab); });
    nav.setTab(SettingsTab::rules);
    // Setting the current tab again still notifies, so each list ends with two entries.
    nav.setTab(SettingsTab::rules);

    EXPECT_EQ(nav.tab(), SettingsTab::rules);
    EXPECT_EQ(first, (std::vector{SettingsTab::rules, SettingsTab::rules}));
    EXPECT_EQ(second, first);
}

TEST(SettingsNavTest, AnObserverIsToldOnlyWhileItsObservationLasts) {
    SettingsNav nav;
    int told = 0;
    std::optional<SettingsNav::Observation> observation = nav.observe([&](SettingsTab) { ++told; });
    SettingsNav::Observation moved = std::move(*observation);
    // Destroying the moved-from object must not end the registration, which now belongs to moved.
    observation.reset();
    nav.setTab(SettingsTab::general);
    EXPECT_EQ(told, 1) << "a moved observation keeps the registration";

    moved = SettingsNav::Observation();
    nav.setTab(SettingsTab::displays);
    EXPECT_EQ(told, 1);
}

TEST(SettingsNavTest, AnObserverMayEndAnotherRegistrationWhileBeingTold) {
    SettingsNav nav;
    int laterTold = 0;
    std::optional<SettingsNav::Observation> later;
    // Registered first, so it runs before the other callback and ends that registration in the
    // middle of the same notification.
    const auto first = nav.observe([&](SettingsTab) { later.reset(); });
    later = nav.observe([&](SettingsTab) { ++laterTold; });

    nav.setTab(SettingsTab::general);
    EXPECT_EQ(laterTold, 0);
}

} // namespace
} // namespace tessadex
