#pragma once
// A frame scheduler that draws a frame only when the test says so.

#include "common/scheduling/run_after_frame.h"

#include <functional>
#include <utility>
#include <vector>

namespace testing_support {

struct ManualFrames : FrameScheduler {
    bool producing = true;
    int framesAsked = 0;
    std::vector<std::function<void()>> afterFrame;
    bool isProducingFrames() const override { return producing; }
    void addPostFrameCallback(std::function<void()> callback) override { afterFrame.push_back(std::move(callback)); }
    void scheduleFrame() override { ++framesAsked; }
    // Runs the callbacks that waited for this frame.
    void drawFrame()
    {
        auto callbacks = std::exchange(afterFrame, {});
        for (auto &callback : callbacks)
            callback();
    }
};

} // namespace testing_support
