#pragma once
// Coalesces repeated triggers per key: only the last call of a burst runs,
// once the key has been quiet for the call's duration.

#include "common/scheduling/clock.h"
#include "common/scheduling/scheduled_task.h"

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

class Debouncer {
public:
    static constexpr std::chrono::milliseconds defaultDuration{600};

    explicit Debouncer(Clock &clock = systemClock()) : _clock(clock) {}

    // Replaces the key's pending call with `function` and restarts its timer.
    // When the timer fires, the function runs through runAndReport (failures
    // are logged under the key). `function` gives nothing or a QCoro::Task.
    template <typename F>
    void call(const std::string &key, F &&function, std::chrono::milliseconds duration = defaultDuration)
    {
        schedule(key, makeScheduledTask(std::forward<F>(function)), duration);
    }

    // Forgets the key's pending call, if any.
    void cancel(const std::string &key);

    bool isPending(const std::string &key) const { return _pending.count(key) != 0; }

private:
    struct Pending {
        std::unique_ptr<ClockTimer> timer;
        ScheduledTask task;
    };
    void schedule(const std::string &key, ScheduledTask task, std::chrono::milliseconds duration);
    void fire(std::string key);

    Clock &_clock;
    std::unordered_map<std::string, Pending> _pending;
};

// The app's debouncer (keys are the text forms of FunctionTag values).
Debouncer &debouncer();
