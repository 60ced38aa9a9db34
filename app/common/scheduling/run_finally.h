#pragma once
// Runs a task made by a factory and calls `finally` once it has ended,
// successfully or not, before its result or error goes on.

#include <qcoro/qcorotask.h>

#include <functional>
#include <type_traits>
#include <utility>

template <typename T, typename Finally>
QCoro::Task<T> runFinally(std::function<QCoro::Task<T>()> factory, Finally finally)
{
    try {
        auto running = factory();
        if constexpr (std::is_void_v<T>) {
            co_await std::move(running);
            finally();
        } else {
            T result = co_await std::move(running);
            finally();
            co_return result;
        }
    } catch (...) {
        finally();
        throw;
    }
}

// The value type of the task that a factory gives.
template <typename F>
using TaskResultOf = typename std::invoke_result_t<std::decay_t<F> &>::value_type;
