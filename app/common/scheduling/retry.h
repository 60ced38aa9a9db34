#pragma once
// Runs an asynchronous task again while its result asks for it.

#include "common/scheduling/clock.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// Runs `task`; while `retryIf(result)` holds and fewer than `attempts` runs
// were made, waits `delay` and runs it again. Gives the last result, whatever
// `retryIf` says of it. An error of the task goes to the caller at once.
template <typename T>
QCoro::Task<T> retry(std::function<QCoro::Task<T>()> task, std::function<bool(const T &)> retryIf,
                     Clock &clock = systemClock(), int attempts = 3,
                     std::chrono::milliseconds delay = std::chrono::milliseconds(200))
{
    for (int attempt = 1;; ++attempt) {
        auto running = task();
        T result = co_await std::move(running);
        if (attempt >= attempts || !retryIf(result))
            co_return result;
        co_await clock.sleep(delay);
    }
}
