/*
 * Drives the serial scheduler, the task pool and retry with tasks whose end the test controls.
 * Gates builds tasks that note their start and then wait at a gate of their own; runInto hands one
 * to a queue and stores its value or error in an Outcome. Completing a gate resumes its task and
 * starts the successor before complete() returns, so the start order can be compared right away.
 * The retry tests use a ManualClock instead of gates.
 */
#include "common/scheduling/completion.h"
#include "common/scheduling/retry.h"
#include "common/scheduling/serial_task_scheduler.h"
#include "common/scheduling/task_pool.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Records how one started task ends.
struct Outcome {
    bool done = false;
    int value = 0;
    std::string error;
};

template <typename Queue>
QCoro::Task<void> runInto(Queue &queue, std::function<QCoro::Task<int>()> task, Outcome &outcome)
{
    // The try covers both the run call and the wait, so an error from either ends up in the
    // outcome, and done is set on both paths.
    try {
        auto running = queue.run(std::move(task));
        outcome.value = co_await std::move(running);
    } catch (const std::exception &error) {
        outcome.error = error.what();
    }
    outcome.done = true;
}

// Tasks that wait for the test to let them finish, recording when they start.
struct Gates {
    std::vector<Completion> gates;
    std::vector<int> started;
    std::function<QCoro::Task<int>()> task(int index, bool fail = false)
    {
        if (gates.size() <= static_cast<size_t>(index))
            gates.resize(static_cast<size_t>(index) + 1);
        // The body runs when the queue starts the task, so started records the start order and not
        // the order of the task() calls.
        return [this, index, fail]() -> QCoro::Task<int> {
            started.push_back(index);
            co_await gates[static_cast<size_t>(index)].wait();
            if (fail)
                throw std::runtime_error("task " + std::to_string(index) + " failed");
            co_return index * 10;
        };
    }
};

} // namespace

TEST(SerialTaskScheduler, RunsTasksOneAfterAnotherAndAFailureDoesNotBlockTheNext)
{
    SerialTaskScheduler scheduler;
    Gates gates;
    Outcome first, second, third;
    auto a = runInto(scheduler, gates.task(0, true), first);
    auto b = runInto(scheduler, gates.task(1), second);
    auto c = runInto(scheduler, gates.task(2), third);
    EXPECT_EQ(gates.started, std::vector<int>{0});

    gates.gates[0].complete();
    EXPECT_TRUE(first.done);
    EXPECT_EQ(first.error, "task 0 failed");
    EXPECT_EQ(gates.started, (std::vector<int>{0, 1})) << "the next task starts after the failure";

    gates.gates[1].complete();
    EXPECT_EQ(second.value, 10);
    gates.gates[2].complete();
    EXPECT_EQ(third.value, 20);
    EXPECT_EQ(gates.started, (std::vector<int>{0, 1, 2}));

    // A factory that throws at once counts as a finished task too.
    Outcome thrown, after;
    // Without co_await or co_return this lambda is no coroutine: it throws at the call itself and
    // never returns a task.
    auto d = runInto(scheduler, [] () -> QCoro::Task<int> { throw std::runtime_error("no task"); }, thrown);
    auto e = runInto(scheduler, [] () -> QCoro::Task<int> { co_return 5; }, after);
    EXPECT_EQ(thrown.error, "no task");
    EXPECT_EQ(after.value, 5);
}

TEST(TaskPool, AtMostThirtyTwoRunAndTheRestStartInArrivalOrder)
{
    TaskPool pool;
    Gates gates;
    // Sized up front, because every running task keeps a reference to its element and growth would
    // move them.
    std::vector<Outcome> outcomes(40);
    std::vector<QCoro::Task<void>> running;
    for (int i = 0; i < 40; ++i)
        running.push_back(runInto(pool, gates.task(i, i == 1), outcomes[static_cast<size_t>(i)]));
    EXPECT_EQ(gates.started.size(), 32u);
    EXPECT_EQ(pool.idleSlots(), 0);
    EXPECT_EQ(pool.waitingTasks(), 8);

    // Finishing tasks (the failing one included) hand their places over in order.
    std::vector<int> expected(32);
    std::iota(expected.begin(), expected.end(), 0);
    // All eight are among the 32 running tasks. Whichever finishes, the longest waiting one
    // follows: task 32 after gate 1, task 33 after gate 0, up to task 39.
    const int finishOrder[] = {1, 0, 5, 3, 31, 2, 10, 7};
    for (int finished = 0; finished < 8; ++finished) {
        gates.gates[static_cast<size_t>(finishOrder[finished])].complete();
        expected.push_back(32 + finished);
        EXPECT_EQ(gates.started, expected);
    }
    EXPECT_EQ(outcomes[1].error, "task 1 failed");
    EXPECT_EQ(pool.runningTasks(), 32);
    EXPECT_EQ(pool.idleSlots(), 0);

    // Eight of these gates are complete already, so complete() has to tolerate a repeat.
    for (auto &gate : gates.gates)
        gate.complete();
    EXPECT_EQ(pool.idleSlots(), 32);
    EXPECT_EQ(outcomes[39].value, 390);
}

TEST(TaskPool, ANewTaskNeverOvertakesAWaitingOne)
{
    TaskPool pool(1);
    Gates gates;
    Outcome a, b, c;
    auto first = runInto(pool, gates.task(0), a);
    auto second = runInto(pool, gates.task(1), b);
    EXPECT_EQ(pool.idleSlots(), 0);
    gates.gates[0].complete(); // place passes to the waiting task at once
    auto third = runInto(pool, gates.task(2), c);
    EXPECT_EQ(gates.started, (std::vector<int>{0, 1}));
    gates.gates[1].complete();
    gates.gates[2].complete();
    EXPECT_EQ(gates.started, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(a.done && b.done && c.done);
}

TEST(Retry, RepeatsWhileTheConditionHoldsAtMostThreeTimes)
{
    struct Case {
        std::function<bool(const int &)> retryIf;
        int runs;
        long finishedAt;
    };
    // Attempts start at 0, 200 and 400 ms. In the last case the first attempt returns 1, which is
    // below 2, and the second returns 2, so it ends after 2 runs at 200 ms.
    const std::vector<Case> cases = {
        {[](const int &) { return true; }, 3, 400},
        {[](const int &) { return false; }, 1, 0},
        {[](const int &result) { return result < 2; }, 2, 200},
    };
    for (const Case &c : cases) {
        ManualClock clock;
        std::vector<long> runTimes;
        Outcome outcome;
        // Everything comes in as a parameter and not as a capture: the closure is a temporary that
        // is gone after this statement, while the coroutine lives on.
        auto running = [](ManualClock &clock, std::vector<long> &runTimes, std::function<bool(const int &)> retryIf,
                          Outcome &outcome) -> QCoro::Task<void> {
            auto task = retry<int>(
                [&]() -> QCoro::Task<int> {
                    runTimes.push_back(clock.now().count());
                    co_return static_cast<int>(runTimes.size());
                },
                retryIf, clock);
            outcome.value = co_await std::move(task);
            outcome.done = true;
        }(clock, runTimes, c.retryIf, outcome);
        // Ten steps make 1000 ms, well past the 400 ms of the longest case; the cap ends the loop
        // should retry never finish.
        for (int step = 0; step < 10 && !outcome.done; ++step)
            clock.advance(100ms);
        ASSERT_TRUE(outcome.done);
        EXPECT_EQ(outcome.value, c.runs) << "the last attempt's result";
        ASSERT_EQ(runTimes.size(), static_cast<size_t>(c.runs));
        EXPECT_EQ(runTimes.back(), c.finishedAt) << "200 ms between attempts";
    }
}

TEST(Retry, AnErrorEndsAtOnce)
{
    ManualClock clock;
    int runs = 0;
    Outcome outcome;
    auto running = [](ManualClock &clock, int &runs, Outcome &outcome) -> QCoro::Task<void> {
        try {
            auto task = retry<int>(
                [&]() -> QCoro::Task<int> {
                    ++runs;
                    throw std::runtime_error("groups unavailable");
                    // Never reached, but it makes the lambda a coroutine, so the error arrives
                    // through the awaited task.
                    co_return 0;
                },
                [](const int &) { return true; }, clock);
            co_await std::move(task);
        } catch (const std::exception &error) {
            outcome.error = error.what();
        }
        outcome.done = true;
    }(clock, runs, outcome);
    // The clock was never advanced, so the error ended the retry without any wait.
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.error, "groups unavailable");
    EXPECT_EQ(runs, 1);
}
