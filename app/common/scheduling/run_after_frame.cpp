/*
 * Sends deferred work to the installed frame scheduler while that produces frames, and otherwise
 * to a zero-delay clock timer.
 */
#include "common/scheduling/run_after_frame.h"

#include <memory>
#include <utility>

namespace {
FrameScheduler *&installed()
{
    static FrameScheduler *scheduler = nullptr;
    return scheduler;
}
} // namespace

FrameScheduler *setFrameScheduler(FrameScheduler *scheduler) { return std::exchange(installed(), scheduler); }

FrameScheduler *currentFrameScheduler() { return installed(); }

void runAfterFrame(std::function<void()> function, Clock &clock)
{
    if (FrameScheduler *scheduler = installed(); scheduler && scheduler->isProducingFrames()) {
        scheduler->addPostFrameCallback(std::move(function));
        scheduler->scheduleFrame();
        return;
    }
    // The timer keeps itself alive until it has fired.
    auto timer = std::make_shared<std::unique_ptr<ClockTimer>>();
    *timer = clock.singleShot(std::chrono::milliseconds(0), [timer, function = std::move(function)] {
        auto run = function;
        auto keep = timer;
        // Ends the cycle between the timer and the callback that holds it; the copies above stay
        // valid whatever happens to the lambda.
        keep->reset();
        run();
    });
}
