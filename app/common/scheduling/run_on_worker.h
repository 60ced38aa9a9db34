#pragma once
// Runs a computation on a background worker and hands its result, or the
// very exception it threw, back to the awaiting coroutine. The input is moved
// to the worker and the result moved back: neither is copied. (A QFuture would
// wrap a plain C++ exception into QUnhandledException.)

#include <QThreadPool>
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

// Runs `work` on a thread of `pool` and takes its result or exception back.
// Not a coroutine itself: GCC 12 mishandles coroutine parameters moved into
// a lambda's captures.
template <class Work>
QCoro::Task<std::invoke_result_t<Work &>> runIn(QThreadPool *pool, Work work)
{
    using T = std::invoke_result_t<Work &>;
    return awaitOutcome<T>(QtConcurrent::run(pool, [work = std::move(work)]() mutable {
        Outcome<T> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    }));
}

// Threads for work that waits on something outside the app (another
// program, the user at a system prompt): each such wait has a thread of its
// own, so the shared workers, as many as the machine has cores, stay free
// for computations meanwhile.
inline QThreadPool *waitingThreads()
{
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(256);
        return threads;
    }();
    return pool;
}

} // namespace run_on_worker_detail

// `work` is moved to the worker and called there once; it must own
// everything it uses.
template <class Work>
QCoro::Task<std::invoke_result_t<Work &>> runOnWorker(Work work)
{
    return run_on_worker_detail::runIn(QThreadPool::globalInstance(), std::move(work));
}

// The same for work that blocks for long on something outside the app (an
// installer, a system prompt): it runs on a thread of its own, not on one
// of the shared workers.
template <class Work>
QCoro::Task<std::invoke_result_t<Work &>> runWaitOnOwnThread(Work work)
{
    return run_on_worker_detail::runIn(run_on_worker_detail::waitingThreads(), std::move(work));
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
