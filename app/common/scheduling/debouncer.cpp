/*
 * Keeps one task and timer per key and replaces both on each trigger: with 600 ms, triggers at 0
 * and 400 give one run at 1000.
 */
#include "common/scheduling/debouncer.h"

void Debouncer::schedule(const std::string &key, ScheduledTask task, std::chrono::milliseconds duration)
{
    Pending &pending = _pending[key];
    pending.timer.reset(); // cancels the earlier timer
    pending.task = std::move(task);
    pending.timer = _clock.singleShot(duration, [this, key] { fire(key); });
}

void Debouncer::cancel(const std::string &key) { _pending.erase(key); }

void Debouncer::fire(std::string key)
{
    auto found = _pending.find(key);
    if (found == _pending.end())
        return;
    // Taken out before it runs, so a task that debounces its own key again keeps its new entry.
    ScheduledTask task = std::move(found->second.task);
    _pending.erase(found); // also destroys the firing timer, which the clock allows
    runAndReport(key, std::move(task));
}

Debouncer &debouncer()
{
    static Debouncer instance;
    return instance;
}
