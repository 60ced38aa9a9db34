/*
 * Checks one-shot timers and sleeping coroutines on two clocks. ManualClock stands still until
 * advance() moves it and then fires what has become due, while systemClock() needs a running event
 * loop. On both, a timer lives as long as its handle, and resetting the handle cancels it.
 */
#include "common/scheduling/clock.h"
#include "support/support.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ManualClock, FiresDueTimersInOrderAtTheirOwnTimes)
{
    ManualClock clock;
    std::vector<std::pair<std::string, long>> fired;
    // The name is copied into the callback because the parameter is gone when record() returns;
    // the list and the clock outlive the timers.
    auto record = [&](std::string name) { return [&, name] { fired.emplace_back(name, clock.now().count()); }; };
    auto late = clock.singleShot(300ms, record("late"));
    auto early = clock.singleShot(100ms, record("early"));
    auto tie = clock.singleShot(100ms, record("tie"));
    auto cancelled = clock.singleShot(50ms, record("cancelled"));
    std::unique_ptr<ClockTimer> chained;
    auto chain = clock.singleShot(150ms, [&] {
        fired.emplace_back("chain", clock.now().count());
        // Set at 150 ms for 160 ms, which still lies within the running advance to 200 ms, so it
        // must fire in that same call. The handle is stored outside the callback, as dropping it
        // would cancel the timer.
        chained = clock.singleShot(10ms, record("chained"));
    });
    cancelled.reset();
    EXPECT_EQ(clock.pendingTimers(), 4u);

    clock.advance(200ms);
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, long>>{
                         {"early", 100}, {"tie", 100}, {"chain", 150}, {"chained", 160}}));
    EXPECT_EQ(clock.now(), 200ms);
    EXPECT_EQ(clock.pendingTimers(), 1u);
    late.reset(); // cancelling after others fired is harmless
    clock.advance(1s);
    EXPECT_EQ(fired.size(), 4u);
}

TEST(ManualClock, SleepResumesWhenTimeIsAdvanced)
{
    ManualClock clock;
    bool woke = false;
    // References are passed as parameters, not captured: the lambda object is gone after this
    // statement, while the coroutine still runs.
    auto sleeper = [](ManualClock &clock, bool &woke) -> QCoro::Task<void> {
        co_await clock.sleep(200ms);
        woke = true;
    }(clock, woke);
    clock.advance(199ms);
    EXPECT_FALSE(woke);
    clock.advance(1ms);
    EXPECT_TRUE(woke);
}

TEST(SystemClock, TimersFireOnTheEventLoopAndCanBeCancelledOrDestroyedWhileFiring)
{
    Clock &clock = systemClock();
    int fired = 0;
    bool cancelledFired = false;
    std::unique_ptr<ClockTimer> selfDestroying;
    selfDestroying = clock.singleShot(5ms, [&] {
        selfDestroying.reset(); // destroys the firing timer from inside its callback
        // Still uses the callback's capture after its timer is destroyed, so the callback has to
        // outlive the timer.
        ++fired;
    });
    auto cancelled = clock.singleShot(5ms, [&] { cancelledFired = true; });
    cancelled.reset();
    const auto start = clock.now();
    bool slept = false;
    auto sleeper = [](Clock &clock, bool &slept) -> QCoro::Task<void> {
        co_await clock.sleep(20ms);
        slept = true;
    }(clock, slept);

    ASSERT_TRUE(testing_support::spinUntil([&] { return fired == 1 && slept; }));
    EXPECT_GE(clock.now() - start, 20ms);
    // Gives the cancelled timer, due after 5 ms, time to show itself if it were still alive.
    testing_support::spinFor(20ms);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(cancelledFired);
}
