#pragma once
// Runs a coroutine task to completion on the calling thread's event loop and
// returns its result: benchmarks have no test support library to do it.

#include <QCoreApplication>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

template <typename T>
T drive(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto wrapper = [&]() -> QCoro::Task<void> { result.emplace(co_await std::move(task)); };
    auto running = wrapper();
    while (!result)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*result);
}
