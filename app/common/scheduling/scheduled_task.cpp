#include "common/scheduling/scheduled_task.h"

#include "common/print.h"

#include "platform/stack_trace.h"

namespace {
// Holds the key and the function in its frame until the task is done.
QCoro::Task<void> runReporting(std::string key, ScheduledTask task)
{
    try {
        auto running = task();
        co_await std::move(running);
    } catch (...) {
        CommonPrint::log("Scheduled task " + key + " failed: " + compactError(std::current_exception()) + ", " +
                         platform::currentStackTrace());
    }
}
} // namespace

void runAndReport(std::string key, ScheduledTask task)
{
    runReporting(std::move(key), std::move(task));
}
