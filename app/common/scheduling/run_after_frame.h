#pragma once
// Defers work until the next drawn frame.

#include "common/scheduling/clock.h"

#include <functional>

// The UI's frame scheduler, as the shell provides it (its window).
class FrameScheduler {
public:
    virtual ~FrameScheduler() = default;
    // Whether frames are being produced (a window is shown and rendering).
    virtual bool isProducingFrames() const = 0;
    // Runs `callback` once, right after the next frame.
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;
    // Asks for a frame.
    virtual void scheduleFrame() = 0;
};

// Installs the scheduler that runAfterFrame uses (nullptr: none); gives the
// one installed before. The shell installs its window's scheduler.
FrameScheduler *setFrameScheduler(FrameScheduler *scheduler);
// The installed scheduler, or null.
FrameScheduler *currentFrameScheduler();

// While frames are produced, runs `function` once right after the next frame
// and asks for one; otherwise runs it from a zero-delay timer of `clock`.
void runAfterFrame(std::function<void()> function, Clock &clock = systemClock());
