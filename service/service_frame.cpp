/*
 * Keeps the owner account for the service body and turns a stop request into a shutdown signal.
 * setOwnerSid has to run before service_main, which returns without registering or reporting
 * anything while the owner is empty. service_main owns the signal and the control handler holds
 * only a weak reference, so a request that comes late can't reach a signal that is gone.
 */
#include "service/service_frame.h"

#include "platform/service_host.h"
#include "service/helper_server.h"
#include "service/installer.h"

#include <mutex>

namespace helper {

namespace {
constexpr std::uint32_t NO_ERROR_RESULT = 0;
constexpr std::uint32_t ERROR_CALL_NOT_IMPLEMENTED_RESULT = 120;
constexpr std::uint32_t CONTROL_STOP = 1;
constexpr std::uint32_t CONTROL_INTERROGATE = 4;

std::mutex ownerMutex;
std::string ownerValue;
bool ownerSet = false;
} // namespace

bool setOwnerSid(const std::string &sid)
{
    std::lock_guard lock(ownerMutex);
    // A flag of its own marks the first write, so even an empty first value blocks later ones.
    if (ownerSet)
        return false;
    ownerValue = sid;
    ownerSet = true;
    return true;
}

std::string ownerSid()
{
    std::lock_guard lock(ownerMutex);
    return ownerValue;
}

std::uint32_t service_control_handler(std::uint32_t control, const std::weak_ptr<ShutdownSignal> &signal)
{
    switch (control) {
    case CONTROL_STOP:
        // A stop after the body has ended still answers with success.
        if (auto held = signal.lock())
            held->set();
        return NO_ERROR_RESULT;
    case CONTROL_INTERROGATE:
        return NO_ERROR_RESULT;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED_RESULT;
    }
}

void service_main()
{
    const std::string owner = ownerSid();
    if (owner.empty())
        return;
    auto signal = std::make_shared<ShutdownSignal>();
    auto status = platform::registerServiceControlHandler(
        SERVICE_NAME, [weak = std::weak_ptr<ShutdownSignal>(signal)](std::uint32_t control) {
            return service_control_handler(control, weak);
        });
    if (!status)
        return;
    if (!status->report({2 /* start pending */, 0, 1, 10000, 0}))
        return;
    std::unique_ptr<ServiceRuntime> runtime;
    try {
        // Built after the start pending report, so a failure here can still be reported as stopped
        // with exit code 1.
        runtime = std::make_unique<ServiceRuntime>();
    } catch (const std::exception &) {
        status->report({1 /* stopped */, 0, 0, 0, 1});
        return;
    }
    const auto failure = run_service(owner, *signal, *status, *runtime);
    signal.reset(); // a later stop request finds no body and sets nothing
    status->report({1 /* stopped */, 0, 0, 0, failure ? 1u : 0u});
    runtime.reset();
}

} // namespace helper
