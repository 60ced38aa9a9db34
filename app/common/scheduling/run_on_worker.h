#pragma once
// Runs a computation on a background worker and hands its result, or the
// very exception it threw, back to the awaiting coroutine. The input is moved
// to the worker and the result moved back: neither is copied. (A QFuture would
// wrap a plain C++ exception into QUnhandledException.)

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace run_on_worker_detail {

template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

// Waits for the future without copying its result (awaiting a QFuture<T>
// gives a copy), then takes the result out of it.
template <class T>
QCoro::Task<T> awaitOutcome(QFuture<Outcome<T>> future)
{
    QFuture<void> finished(future);
    co_await finished;
    Outcome<T> outcome = future.takeResult();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace run_on_worker_detail

// `work` is moved to the worker and called there once; it must own
// everything it uses.
template <class Work>
QCoro::Task<std::invoke_result_t<Work &>> runOnWorker(Work work)
{
    using T = std::invoke_result_t<Work &>;
    // Not a coroutine itself: GCC 12 mishandles coroutine parameters moved
    // into a lambda's captures.
    return run_on_worker_detail::awaitOutcome<T>(QtConcurrent::run([work = std::move(work)]() mutable {
        run_on_worker_detail::Outcome<T> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    }));
}

// Starts `work` on a worker and gives the future of its result, for code
// that is not a coroutine and joins it before it returns (a waiting thread
// runs the work itself when no worker has taken it yet).
template <class Work>
auto startOnWorker(Work work)
{
    return QtConcurrent::run(std::move(work));
}

// Starts `work` on a worker without waiting for it; its result is dropped.
template <class Work>
void runDetachedOnWorker(Work work)
{
    (void)QtConcurrent::run(std::move(work));
}
