/*
 * Checks that runTask spins the event loop until a timer-driven coroutine ends, then returns its
 * value or rethrows its error.
 */
#include "support/support.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {
QCoro::Task<int> answerLater()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5ms);
    co_await timer;
    co_return 42;
}

QCoro::Task<int> failLater()
{
    // Suspends first, so the error is thrown on resumption.
    co_await answerLater();
    throw std::runtime_error("boom");
}
} // namespace

TEST(TestSupport, RunTaskDrivesTheEventLoopAndPassesErrors)
{
    EXPECT_EQ(testing_support::runTask(answerLater()), 42);
    EXPECT_THROW(testing_support::runTask(failLater()), std::runtime_error);
}
