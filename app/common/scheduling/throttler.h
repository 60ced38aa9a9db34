#pragma once
// Lets a call through at most once per window and key.

#include "common/scheduling/clock.h"
#include "common/scheduling/scheduled_task.h"

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

class Throttler {
public:
    static constexpr std::chrono::milliseconds defaultWindow{3000};

    explicit Throttler(Clock &clock = systemClock()) : _clock(clock) {}

    // Gives true when the call was dropped because the key's window is open.
    // Otherwise runs `function` at once through runAndReport, opens the window
    // and gives false.
    template <typename F>
    bool call(const std::string &key, F &&function, std::chrono::milliseconds window = defaultWindow)
    {
        if (_windows.count(key))
            return true;
        openWindow(key, window);
        runAndReport(key, makeScheduledTask(std::forward<F>(function)));
        return false;
    }

private:
    void openWindow(const std::string &key, std::chrono::milliseconds window);

    Clock &_clock;
    std::unordered_map<std::string, std::unique_ptr<ClockTimer>> _windows;
};

// The app's throttler.
Throttler &throttler();
