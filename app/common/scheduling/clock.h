#pragma once
// Time for the app's timers, so that tests can step it by hand.
//
// The product uses systemClock() (monotonic time, QTimer on the calling
// thread's event loop); tests hand a ManualClock to the object under test and
// call advance() to fire its timers in milliseconds of real time.

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A pending one-shot timer; destroying it cancels the timer if it has not fired.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic time since an arbitrary start.
    virtual std::chrono::milliseconds now() const = 0;

    // Runs `callback` once, `delay` from now, unless the handle is destroyed first.
    // The callback may destroy the handle.
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> singleShot(std::chrono::milliseconds delay,
                                                                 std::function<void()> callback) = 0;

    // Resumes the awaiting coroutine `delay` from now (never synchronously).
    QCoro::Task<void> sleep(std::chrono::milliseconds delay);
};

// The product's clock: QElapsedTimer and QTimer on the calling thread.
Clock &systemClock();

// A clock that moves only when told to.
class ManualClock : public Clock {
public:
    std::chrono::milliseconds now() const override { return _now; }
    std::unique_ptr<ClockTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override;

    // Moves time on by `step`, firing every timer that falls due on the way in
    // order of due time (and of creation for equal times), each at its due time.
    // Timers started by the callbacks fire too when they fall due within the step.
    void advance(std::chrono::milliseconds step);

    // Timers started and neither fired nor cancelled.
    size_t pendingTimers() const;

private:
    struct Entry {
        std::chrono::milliseconds due;
        uint64_t order;
        std::function<void()> callback;
        bool cancelled = false;
    };
    class Handle;

    std::chrono::milliseconds _now{0};
    uint64_t _nextOrder = 0;
    std::vector<std::shared_ptr<Entry>> _entries;
};
