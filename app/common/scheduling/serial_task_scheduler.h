#pragma once
// Runs asynchronous tasks strictly one after another, in call order. A task
// starts once every task given before it has finished, successfully or not:
// the tail swallows failures, so one failure never blocks the next task.

#include "common/scheduling/completion.h"
#include "common/scheduling/run_finally.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <type_traits>
#include <utility>

class SerialTaskScheduler {
public:
    // Gives the task's result or re-raises its error. Takes a factory because a
    // QCoro::Task starts as soon as it is made. The factory is kept until the
    // task is done.
    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> task)
    {
        Completion previous = std::exchange(_tail, Completion());
        Completion mine = _tail;
        co_await previous.wait();
        auto running = runFinally(std::move(task), [mine]() mutable { mine.complete(); });
        co_return co_await std::move(running);
    }

    // The same for a callable that gives a QCoro::Task.
    template <typename F>
    auto run(F &&task) -> QCoro::Task<TaskResultOf<F>>
    {
        return run<TaskResultOf<F>>(std::function<QCoro::Task<TaskResultOf<F>>()>(std::forward<F>(task)));
    }

private:
    Completion _tail = completed();
    static Completion completed()
    {
        Completion done;
        done.complete();
        return done;
    }
};
