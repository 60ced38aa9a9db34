/*
 * Checks that a callback waits for the next drawn frame while frames are produced, and otherwise
 * runs from a zero-delay timer. Manual frames and a manual clock let the first test decide when
 * either happens.
 */
#include "common/scheduling/run_after_frame.h"
#include "support/manual_frames.h"
#include "support/support.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

using FakeFrames = testing_support::ManualFrames;

TEST(RunAfterFrame, WaitsForTheNextFrameWhileFramesAreProduced)
{
    FakeFrames frames;
    // The scheduler is shared by the whole process, so the previous one must return before frames
    // goes out of scope.
    FrameScheduler *previous = setFrameScheduler(&frames);
    ManualClock clock;
    int runs = 0;
    runAfterFrame([&] { ++runs; }, clock);
    clock.advance(100ms);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(frames.framesAsked, 1);
    frames.drawFrame();
    EXPECT_EQ(runs, 1);

    frames.producing = false; // minimised: no frames come
    runAfterFrame([&] { ++runs; }, clock);
    EXPECT_EQ(runs, 1) << "not synchronously";
    clock.advance(0ms);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    setFrameScheduler(previous);
}

TEST(RunAfterFrame, WithoutAWindowRunsFromAZeroDelayTimer)
{
    int runs = 0;
    runAfterFrame([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(testing_support::spinUntil([&] { return runs == 1; }));
}
