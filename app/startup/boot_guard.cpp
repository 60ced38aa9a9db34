/*
 * Gives start-up a fixed, neutral decision and finished tasks for its launch and exit steps.
 */
#include "startup/boot_guard.h"

std::string toString(BootRecovery)
{
    return "BootRecovery.none";
}

std::string BootDecision::toString() const
{
    std::string text = "BootDecision(none, failures: " + std::to_string(failures) + ", profile: ";
    text += profile ? *profile : std::string("null");
    text += confirmed ? ", confirmed: true" : ", confirmed: false";
    text += ", exit: -)";
    return text;
}

BootDecision BootGuard::evaluate(const std::optional<std::string> &) const
{
    return _decision;
}

QCoro::Task<void> BootGuard::launchStep()
{
    // The co_return makes this empty body a coroutine, so callers get a task they can await.
    co_return;
}

QCoro::Task<void> BootGuard::exitStep()
{
    co_return;
}

BootGuard &bootGuard()
{
    // Lives until static destruction, so the pointer that start-up registers stays valid.
    static BootGuard guard;
    return guard;
}
