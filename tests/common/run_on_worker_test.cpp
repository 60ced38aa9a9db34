#include "common/scheduling/run_on_worker.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QThread>

#include <stdexcept>
#include <string>

namespace {

using testing_support::runTask;

// A build's input and its YAML text can be megabytes: the worker must take
// the input over and give the result back without a copy on either side.
TEST(WorkerTask, RunsOffTheCallingThreadAndMovesInputInAndResultOut)
{
    std::string input(1 << 20, 'x');
    const char *buffer = input.data();
    QThread *worker = nullptr;
    auto task = runOnWorker([input = std::move(input), &worker]() mutable {
        worker = QThread::currentThread();
        return std::move(input);
    });
    const std::string result = runTask(std::move(task));
    EXPECT_NE(worker, nullptr);
    EXPECT_NE(worker, QThread::currentThread());
    EXPECT_EQ(result.data(), buffer);

    auto failing = runOnWorker([]() -> int { throw std::out_of_range("bad input"); });
    EXPECT_THROW(runTask(std::move(failing)), std::out_of_range);
}

} // namespace
