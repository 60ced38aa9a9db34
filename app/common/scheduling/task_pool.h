#pragma once
// Bounds how many asynchronous tasks run at once. Waiting tasks start in
// arrival order, and a new task never overtakes a waiting one.

#include "common/scheduling/completion.h"
#include "common/scheduling/run_finally.h"

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <type_traits>
#include <utility>

class TaskPool {
public:
    static constexpr int defaultLimit = 32;

    explicit TaskPool(int limit = defaultLimit) : _limit(limit) {}

    // Gives the task's result or re-raises its error. Takes a factory, called
    // only when the task gets its place; kept until the task is done. The pool
    // must outlive the tasks given to it.
    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> task)
    {
        if (_running < _limit && _waiting.empty()) {
            ++_running;
        } else {
            Completion released;
            _waiting.push_back(released);
            co_await released.wait(); // the releasing task handed its place over
        }
        auto running = runFinally(std::move(task), [this] { release(); });
        co_return co_await std::move(running);
    }

    template <typename F>
    auto run(F &&task) -> QCoro::Task<TaskResultOf<F>>
    {
        return run<TaskResultOf<F>>(std::function<QCoro::Task<TaskResultOf<F>>()>(std::forward<F>(task)));
    }

    // Free places: the limit minus the running tasks, and 0 while any task waits.
    int idleSlots() const { return _waiting.empty() ? _limit - _running : 0; }
    int runningTasks() const { return _running; }
    int waitingTasks() const { return static_cast<int>(_waiting.size()); }

private:
    void release()
    {
        if (_waiting.empty()) {
            --_running;
            return;
        }
        Completion next = _waiting.front();
        _waiting.pop_front();
        next.complete();
    }

    int _limit;
    int _running = 0;
    std::deque<Completion> _waiting;
};
