/*
 * Turns exceptions nobody waits for into reports. startUnawaited wraps a task in runReporting,
 * whose catch hands the error to reportError, which makes the text at once and leaves delivery to
 * the event loop. One process-wide reporter, empty by default, decides where the report goes.
 */
#include "startup/error_hook.h"

#include "common/print.h"
#include "platform/stack_trace.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <memory>

namespace {

ErrorReporter &installedReporter()
{
    static ErrorReporter reporter;
    return reporter;
}

QCoro::Task<void> runReporting(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportError(std::current_exception(), platform::currentStackTrace());
    }
}

} // namespace

std::string errorText(const std::exception_ptr &error)
{
    if (!error)
        return "null";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &exception) {
        return exception.what();
    } catch (...) {
        return "unknown error";
    }
}

void reportError(const std::exception_ptr &error, std::string stack)
{
    std::string text = errorText(error);
    // The lambda owns both strings and looks the reporter up only when it runs, so one set before
    // that turn gets the report.
    auto deliver = [text = std::move(text), stack = std::move(stack)]() {
        if (installedReporter())
            installedReporter()(text, stack);
        else
            CommonPrint::log("exception: " + text + " stack: " + stack);
    };
    // Without an application object there is nothing to post to, so delivery happens inside this
    // call.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(deliver));
    else
        deliver();
}

void setErrorReporter(ErrorReporter reporter)
{
    installedReporter() = std::move(reporter);
}

void startUnawaited(QCoro::Task<void> task)
{
    // The coroutine frame keeps itself alive until it ends.
    auto running = runReporting(std::move(task));
    Q_UNUSED(running);
}
