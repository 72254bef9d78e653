/*
 * Checks that a subscription lasts exactly as long as its handle, first on the bare list of
 * subscribers and then on the simulated desktop's services. Adding a callback returns a handle;
 * resetting, destroying or overtaking it by a move decides who still hears an event. Events are
 * delivered at once by notify or later by the desktop's queue, and in the second case a subscriber
 * must still be there at delivery. The service tests run the same two checks over a table of
 * services, each row saying how to subscribe and how to make the service report.
 */
#include "platform/sim/sim_desktop.h"
#include "platform/subscription.h"

#include <gtest/gtest.h>

#include "support/printing.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessadex {
namespace {

using platform::Subscription;

constexpr platform::Pid appPid = 4242;
const platform::RunningApplication editor{"com.example.editor", "Editor", appPid};
const platform::HotKey ctrlAltOne{'1', {platform::Modifier::ctrl, platform::Modifier::alt}};

// ---- the handle ----------------------------------------------------------------------

TEST(Subscription, EndsWhenResetOrDestroyedAndMovingHandsItOver) {
    platform::Subscribers<int> subscribers;
    std::vector<int> heard;
    auto first = subscribers.add([&](int n) { heard.push_back(n); });
    {
        // The factor of ten shows who heard what. The first event gives 1 and 10; the second gives
        // only 2, because this handle ends with the block.
        const auto second = subscribers.add([&](int n) { heard.push_back(10 * n); });
        subscribers.notify(1);
    }
    subscribers.notify(2);
    // The callback stays subscribed through the move and hears 3. Resetting the new handle ends
    // it, so 4 reaches nobody.
    Subscription moved = std::move(first);
    EXPECT_FALSE(first); // NOLINT(bugprone-use-after-move): moving leaves it empty
    first.reset();       // ends nothing
    subscribers.notify(3);
    moved.reset();
    subscribers.notify(4);
    EXPECT_EQ((std::vector<int>{1, 10, 2, 3}), heard);
    EXPECT_TRUE(subscribers.empty());
}

TEST(Subscription, MayOutliveItsService) {
    auto subscribers = std::make_unique<platform::Subscribers<>>();
    auto subscription = subscribers->add([] {});
    // The service goes first here, so the handle must cope with having nothing to leave.
    subscribers.reset();
    subscription.reset(); // nothing left to end, and nothing breaks
    EXPECT_FALSE(subscription);
}

TEST(Subscribers, DeliverToTheSubscribersOfTheMomentThatAreStillSubscribed) {
    platform::Subscribers<> subscribers;
    std::vector<std::string> heard;
    // Both handles are declared before the first subscription, whose callback changes them in the
    // middle of a delivery.
    Subscription late;
    Subscription second;
    const auto first = subscribers.add([&] {
        heard.push_back("first");
        second.reset();
        late = subscribers.add([&] { heard.push_back("late"); });
    });
    second = subscribers.add([&] { heard.push_back("second"); });

    subscribers.notify();
    EXPECT_EQ(std::vector<std::string>{"first"}, heard) << "the second ended, the late one waits";
    heard.clear();
    // The first callback adds a new late subscriber in each round. The old one is dropped here,
    // and the new one must again wait for the event after the one being delivered.
    late.reset();
    subscribers.notify();
    EXPECT_EQ(std::vector<std::string>{"first"}, heard);
}

TEST(Subscribers, PostedEventsReachOnlyWhoIsStillSubscribedWhenTheQueueGetsThere) {
    sim::SimDesktop desktop;
    platform::Subscribers<int> subscribers;
    std::vector<int> heard;
    // The negative sign tells the two listeners apart: -7 in the list would mean that the one who
    // left was still called.
    auto leaving = subscribers.add([&](int n) { heard.push_back(-n); });
    const auto staying = subscribers.add([&](int n) { heard.push_back(n); });

    subscribers.post(desktop.queue, 7);
    EXPECT_TRUE(heard.empty()) << "delivered by the queue, not at once";
    leaving.reset();
    desktop.queue.runPending();
    EXPECT_EQ(std::vector<int>{7}, heard);

    auto gone = std::make_unique<platform::Subscribers<int>>();
    const auto orphan = gone->add([&](int n) { heard.push_back(n); });
    // The queued event must not depend on the service still existing, because the service is
    // destroyed before the queue runs.
    gone->post(desktop.queue, 8);
    gone.reset();
    desktop.queue.runPending();
    EXPECT_EQ(std::vector<int>{7}, heard) << "the service went with the event still queued";
}

// ---- the simulated desktop's services ------------------------------------------------

// A subscription to one of the desktop's services, and what makes that service report.
struct ServiceRow {
    std::string name;
    // Each row wraps the plain callback in the form its service asks for, so the tests can count
    // reports without knowing their arguments.
    std::function<Subscription(sim::SimDesktop&, std::function<void()> heard)> subscribe;
    std::function<void(sim::SimDesktop&)> report;
    bool queued; // whether the report waits for the main queue
};

// Only the two workspace rows are queued. The others call their subscribers inside the report
// itself.
const std::vector<ServiceRow> serviceRows{
    {"WorkspaceLaunch",
     [](sim::SimDesktop& d, std::function<void()> heard) {
         return d.workspace.observeLaunch([heard](const auto&) { heard(); });
     },
     [](sim::SimDesktop& d) { d.workspace.launch(editor); }, true},
    {"WorkspaceTerminate",
     [](sim::SimDesktop& d, std::function<void()> heard) {
         return d.workspace.observeTerminate([heard](const auto&) { heard(); });
     },
     [](sim::SimDesktop& d) {
         // Made running first so that there is something to terminate, also when the same report
         // is repeated.
         d.workspace.addRunning(editor);
         d.workspace.terminate(appPid);
     },
     true},
    {"Notification",
     [](sim::SimDesktop& d, std::function<void()> heard) {
         return d.notifications.observe(platform::screenParametersChanged, std::move(heard));
     },
     [](sim::SimDesktop& d) { d.notifications.post(platform::screenParametersChanged); }, false},
    {"PointerWatch",
     [](sim::SimDesktop& d, std::function<void()> heard) {
         return d.input.watch([heard](const platform::PointerEvent&) { heard(); });
     },
     [](sim::SimDesktop& d) {
         d.input.press({10, 10});
     },
     false},
    {"HotKeyPress",
     [](sim::SimDesktop& d, std::function<void()> heard) {
         return d.hotkeys.installHandler([heard](std::uint32_t) { heard(); });
     },
     [](sim::SimDesktop& d) { d.hotkeys.press(ctrlAltOne); }, false},
};

class SubscriberGone : public ::testing::TestWithParam<ServiceRow> {
protected:
    SubscriberGone() {
        // The key is registered for every row under id 1, although only the hot key row presses
        // it.
        desktop.hotkeys.registerHotKeys({{ctrlAltOne, 1}}, [](std::vector<std::uint32_t>) {});
    }

    // Something of the system that subscribes for as long as it lives.
    struct Subscriber {
        // Destroying the owner destroys this handle, and that alone has to end the subscription.
        Subscription subscription;
    };
    std::unique_ptr<Subscriber> subscribe(int& heard) {
        auto subscriber = std::make_unique<Subscriber>();
        // The counter is captured by reference, so it must be declared before the subscriber in
        // each test.
        subscriber->subscription = GetParam().subscribe(desktop, [&heard] { ++heard; });
        return subscriber;
    }

    sim::SimDesktop desktop;
};

TEST_P(SubscriberGone, HearsNothingEvenOfWhatWasOnTheWay) {
    const auto& row = GetParam();
    int stayingHeard = 0;
    int leavingHeard = 0;
    const auto staying = subscribe(stayingHeard);
    auto leaving = subscribe(leavingHeard);

    // An event delivered at once can only be missed by a subscriber gone before it.
    if (!row.queued) leaving.reset();
    row.report(desktop);
    // A queued report has reached nobody yet. One delivered at once has already been counted by
    // the staying subscriber.
    EXPECT_EQ(row.queued ? 0 : 1, stayingHeard);
    // For queued rows the subscriber leaves here, with the event still waiting. For the others the
    // pointer is already empty and this does nothing.
    leaving.reset();
    desktop.queue.runPending();

    EXPECT_EQ(1, stayingHeard) << "the service still reports to whoever listens";
    EXPECT_EQ(0, leavingHeard);
}

TEST_P(SubscriberGone, HearsNothingOnceItsSubscriptionIsReset) {
    const auto& row = GetParam();
    int heard = 0;
    const auto subscriber = subscribe(heard);
    row.report(desktop);
    desktop.queue.runPending();
    // Proves that the service reports at all; without it the silence checked below would mean
    // nothing.
    ASSERT_EQ(1, heard);

    subscriber->subscription.reset();
    row.report(desktop);
    desktop.queue.runPending();
    EXPECT_EQ(1, heard);
}

INSTANTIATE_TEST_SUITE_P(Services, SubscriberGone, ::testing::ValuesIn(serviceRows),
                         testing_support::rowName<ServiceRow>);

} // namespace
} // namespace tessadex
