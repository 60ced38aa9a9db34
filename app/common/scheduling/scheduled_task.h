#pragma once
// A function run later by a scheduling helper (debounced, throttled), made
// into one asynchronous shape, and the runner that reports its failures.

#include <qcoro/qcorotask.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

using ScheduledTask = std::function<QCoro::Task<void>()>;

namespace scheduling_detail {
template <typename T>
struct IsTask : std::false_type {};
template <typename T>
struct IsTask<QCoro::Task<T>> : std::true_type {};
} // namespace scheduling_detail

// Wraps a function that gives nothing (or anything that is not a task) or
// gives a QCoro::Task of any result; the result is dropped.
template <typename F>
ScheduledTask makeScheduledTask(F &&function)
{
    using Result = std::invoke_result_t<std::decay_t<F> &>;
    if constexpr (scheduling_detail::IsTask<Result>::value) {
        return [function = std::forward<F>(function)]() mutable -> QCoro::Task<void> {
            auto task = function();
            co_await std::move(task);
        };
    } else {
        return [function = std::forward<F>(function)]() mutable -> QCoro::Task<void> {
            function();
            co_return;
        };
    }
}

// Starts the task on its own. A failure, at once or later, is logged as
// "Scheduled task <key> failed: <error>, <stack trace>" and never reaches the
// caller. The app's keys are the text forms of FunctionTag values
// ("FunctionTag.applyProfile").
void runAndReport(std::string key, ScheduledTask task);
