/*
 * Checks two ways of limiting calls that share a key. Debouncer delays a call and lets a newer one
 * with the same key replace it, so the last one runs after a quiet time. Throttler runs the first
 * call at once and drops further ones until its window ends. Both log an exception from the called
 * function and carry on. ManualClock makes the waits exact; one test uses the real event loop.
 */
#include "common/scheduling/debouncer.h"
#include "common/print.h"
#include "common/scheduling/throttler.h"
#include "support/log_capture.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using testing_support::LogCapture;

TEST(Debouncer, OnlyTheLastCallOfABurstRunsAfterTheQuietTime)
{
    ManualClock clock;
    Debouncer debouncer(clock);
    std::vector<std::pair<int, long>> runs;
    for (int i = 1; i <= 3; ++i) {
        // The counter is captured by value, since the surviving call runs long after the loop has
        // ended. The calls come at 0, 100 and 200 ms, and each restarts the default wait of 600
        // ms, so the third is due at 800 ms.
        debouncer.call("FunctionTag.savePreferences", [&, i] { runs.emplace_back(i, clock.now().count()); });
        clock.advance(100ms);
    }
    clock.advance(499ms);
    EXPECT_TRUE(runs.empty());
    clock.advance(1ms);
    EXPECT_EQ(runs, (std::vector<std::pair<int, long>>{{3, 800}})) << "600 ms after the third call";
    EXPECT_FALSE(debouncer.isPending("FunctionTag.savePreferences"));
    clock.advance(5s);
    EXPECT_EQ(runs.size(), 1u);
}

TEST(Debouncer, KeysAreIndependentAndCancelForgetsTheCall)
{
    ManualClock clock;
    Debouncer debouncer(clock);
    std::vector<std::string> runs;
    debouncer.call("a", [&] { runs.push_back("a"); }, 5s);
    debouncer.call("b", [&] { runs.push_back("b"); });
    debouncer.call("c", [&] { runs.push_back("c"); });
    debouncer.cancel("c");
    // Cancelling a key without a waiting call is allowed and does nothing.
    debouncer.cancel("never called");
    clock.advance(600ms);
    EXPECT_EQ(runs, std::vector<std::string>{"b"});
    // Reaches 4999 ms, one short of the 5 s that the first key asked for.
    clock.advance(4399ms);
    EXPECT_EQ(runs, std::vector<std::string>{"b"});
    clock.advance(1ms);
    EXPECT_EQ(runs, (std::vector<std::string>{"b", "a"}));
}

TEST(Debouncer, FailuresAreLoggedAndTheDebouncerGoesOn)
{
    LogCapture capture;
    ManualClock clock;
    Debouncer debouncer(clock);
    debouncer.call("FunctionTag.applyProfile", [] { throw std::runtime_error("profile missing"); });
    // An asynchronous function that fails later, after a wait of its own.
    debouncer.call("FunctionTag.updateConfig", [&clock]() -> QCoro::Task<void> {
        // This call starts at 600 ms together with the failing one above, and throws at 650 ms.
        // That is why one line is logged at first and the second follows after another 50 ms.
        co_await clock.sleep(50ms);
        throw std::runtime_error("core refused");
    });
    clock.advance(600ms);
    // One line each: the error, then the stack trace behind ", ".
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.lines()[0].starts_with("[APP] Scheduled task FunctionTag.applyProfile failed: profile missing, #0 "))
        << capture.lines()[0];
    clock.advance(50ms);
    EXPECT_EQ(capture.linesContaining("Scheduled task").size(), 2u);
    EXPECT_TRUE(capture.lines().back().starts_with("[APP] Scheduled task FunctionTag.updateConfig failed: core refused, #0 "))
        << capture.lines().back();

    int runs = 0;
    // The same key is used again to show that a failure does not block it.
    debouncer.call("FunctionTag.applyProfile", [&] { ++runs; });
    clock.advance(600ms);
    EXPECT_EQ(runs, 1);
}

TEST(Debouncer, RunsOnTheRealEventLoop)
{
    Debouncer debouncer; // the product's clock
    int runs = 0;
    debouncer.call("k", [&] { ++runs; }, 5ms);
    debouncer.call("k", [&] { runs += 10; }, 5ms);
    ASSERT_TRUE(testing_support::spinUntil([&] { return runs != 0; }));
    testing_support::spinFor(20ms);
    // The value 10 proves the replacement: 1 would mean that the first call won, and 11 that both
    // ran.
    EXPECT_EQ(runs, 10);
}

TEST(Throttler, OneCallPerWindow)
{
    LogCapture capture;
    ManualClock clock;
    Throttler throttler(clock);
    int runs = 0;
    // The return value tells whether the call was dropped: false means that it ran, true that the
    // window was still open.
    EXPECT_FALSE(throttler.call("FunctionTag.dialerLoopNotifier", [&] { ++runs; }));
    EXPECT_EQ(runs, 1) << "runs at once";
    clock.advance(2999ms);
    EXPECT_TRUE(throttler.call("FunctionTag.dialerLoopNotifier", [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    clock.advance(1ms);
    // At exactly 3000 ms the window is over and the call runs. Its exception ends in the log, so
    // the caller still gets false.
    EXPECT_FALSE(throttler.call("FunctionTag.dialerLoopNotifier", [&] {
        ++runs;
        throw std::runtime_error("notice failed");
    }));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(capture.linesContaining("Scheduled task FunctionTag.dialerLoopNotifier failed: notice failed").size(), 1u);
    EXPECT_TRUE(throttler.call("FunctionTag.dialerLoopNotifier", [&] { ++runs; })) << "a failed call opens the window too";
}
