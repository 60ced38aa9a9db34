#pragma once
// Runs a piece of a test on a thread with a small stack, as Windows gives its
// threads (1 MiB), to show that work on deep input does not recurse per level.

#include <QThread>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace testing_support {

inline constexpr std::size_t windowsThreadStack = std::size_t{1} << 20;

// Runs `work` on a thread of its own with a stack of `stackBytes` and
// re-throws what it threw. A stack overflow ends the test program.
inline void runWithStack(std::size_t stackBytes, const std::function<void()> &work)
{
    std::exception_ptr error;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    thread->setStackSize(static_cast<uint>(stackBytes));
    thread->start();
    thread->wait();
    if (error)
        std::rethrow_exception(error);
}

} // namespace testing_support
