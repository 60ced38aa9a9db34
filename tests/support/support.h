#pragma once
// Shared helpers for the app's tests.

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace testing_support {

// Folder of the checked-in test fixtures.
inline QString dataPath(const QString &relative)
{
    return QStringLiteral(VELNOR_TEST_DATA_DIR "/") + relative;
}

// Runs the event loop until `done` holds or `timeout` passes; returns `done()`.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the event loop for `duration`.
void spinFor(std::chrono::milliseconds duration);

// Drives a coroutine to its end on the current thread's event loop and gives
// its result (or re-throws its error). Fails the test after `timeout`.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    std::optional<T> result;
    std::exception_ptr error;
    bool finished = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    };
    auto running = wrapper();
    if (!spinUntil([&] { return finished; }, timeout))
        throw std::runtime_error("runTask: timed out");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<void> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    std::exception_ptr error;
    bool finished = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    };
    auto running = wrapper();
    if (!spinUntil([&] { return finished; }, timeout))
        throw std::runtime_error("runTask: timed out");
    if (error)
        std::rethrow_exception(error);
}

} // namespace testing_support
