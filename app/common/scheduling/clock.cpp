/*
 * Provides two time sources with one contract. SystemClock hands each delay to a QTimer on the
 * event loop, while ManualClock keeps a list of entries that fire only inside advance(). In both,
 * the handle from singleShot() withdraws the callback when destroyed. sleep() rests on
 * singleShot() alone, so a coroutine sleeping on a ManualClock resumes within advance().
 */
#include "common/scheduling/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace {

class QtClockTimer final : public ClockTimer {
public:
    QtClockTimer(std::chrono::milliseconds delay, std::function<void()> callback)
        : _timer(new QTimer), _firing(std::make_shared<bool>(false))
    {
        _timer->setSingleShot(true);
        // QTimer's default coarse type may be off by 5%, which is 30 ms on a 600 ms delay.
        _timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(_timer, &QTimer::timeout, _timer,
                         [firing = _firing, callback = std::move(callback)]() mutable {
                             // The callback may destroy this timer (and this lambda with it):
                             // keep what is needed after it on the stack.
                             auto flag = firing;
                             auto run = std::move(callback);
                             *flag = true;
                             run();
                             *flag = false;
                         });
        _timer->start(delay);
    }

    ~QtClockTimer() override
    {
        _timer->stop();
        // Deleting a QTimer while it emits timeout would free the sender under the running signal.
        if (*_firing)
            _timer->deleteLater(); // destroyed from inside its own timeout
        else
            delete _timer;
    }

private:
    QTimer *_timer;
    // Shared with the timeout lambda, which still writes it after the callback may have destroyed
    // this object.
    std::shared_ptr<bool> _firing;
};

class SystemClock final : public Clock {
public:
    SystemClock() { _elapsed.start(); }
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(_elapsed.elapsed()); }
    std::unique_ptr<ClockTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        return std::make_unique<QtClockTimer>(delay, std::move(callback));
    }

private:
    QElapsedTimer _elapsed;
};

} // namespace

Clock &systemClock()
{
    // Built on the first call, which is also the zero point of now().
    static SystemClock clock;
    return clock;
}

QCoro::Task<void> Clock::sleep(std::chrono::milliseconds delay)
{
    // The timer lives in this frame; the awaiter only points at it.
    std::unique_ptr<ClockTimer> timer;
    struct Awaiter {
        Clock *clock;
        std::chrono::milliseconds delay;
        std::unique_ptr<ClockTimer> *timer;
        // Even a zero delay suspends and goes through the timer.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            *timer = clock->singleShot(delay, [waiting] { waiting.resume(); });
        }
        void await_resume() const noexcept {}
    };
    // On resumption this frame ends and destroys the timer from inside its own callback, so
    // singleShot() must allow that.
    co_await Awaiter{this, delay, &timer};
}

class ManualClock::Handle final : public ClockTimer {
public:
    explicit Handle(std::weak_ptr<Entry> entry) : _entry(std::move(entry)) {}
    ~Handle() override
    {
        // Only marks the entry, if the clock still has it; advance() drops marked ones before
        // picking the next.
        if (auto entry = _entry.lock())
            entry->cancelled = true;
    }

private:
    std::weak_ptr<Entry> _entry;
};

std::unique_ptr<ClockTimer> ManualClock::singleShot(std::chrono::milliseconds delay, std::function<void()> callback)
{
    // A negative delay counts as 0, so nothing falls due before the current time.
    auto entry = std::make_shared<Entry>(Entry{_now + std::max(delay, std::chrono::milliseconds(0)), _nextOrder++,
                                               std::move(callback)});
    _entries.push_back(entry);
    return std::make_unique<Handle>(entry);
}

void ManualClock::advance(std::chrono::milliseconds step)
{
    const auto target = _now + step;
    // Searches afresh each round, since a callback may add or cancel timers. With timers due at 10
    // and 30, advance(30) from 0 fires the first at 10; if that starts a 5 ms timer, the order is
    // 10, 15, 30.
    for (;;) {
        std::erase_if(_entries, [](const auto &entry) { return entry->cancelled; });
        auto next = std::min_element(_entries.begin(), _entries.end(), [](const auto &a, const auto &b) {
            return a->due != b->due ? a->due < b->due : a->order < b->order;
        });
        if (next == _entries.end() || (*next)->due > target)
            break;
        std::shared_ptr<Entry> entry = *next;
        _entries.erase(next);
        _now = std::max(_now, entry->due);
        entry->cancelled = true; // fired: a later cancel is a no-op
        auto callback = std::move(entry->callback);
        callback();
    }
    _now = target;
}

size_t ManualClock::pendingTimers() const
{
    return static_cast<size_t>(std::count_if(_entries.begin(), _entries.end(),
                                             [](const auto &entry) { return !entry->cancelled; }));
}
