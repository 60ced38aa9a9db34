/*
 * Stands in for a service manager with signals: runServiceDispatcher blocks the stop signals and
 * runs the service body, and a SignalControl has a thread that collects those signals and hands
 * them to the handler. The mask must be set before that thread starts, since threads inherit it
 * and sigtimedwait needs the signals blocked.
 */
#include "platform/service_host.h"
#include "platform/error.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <thread>

namespace platform {

namespace {
sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

class SignalControl final : public ServiceStatusReporter {
public:
    explicit SignalControl(ServiceControlHandler handler)
        : _thread([this, handler = std::move(handler)] {
              const sigset_t set = stopSignals();
              // Without a signal the wait ends after 100 ms and _done is tested again, so the
              // destructor waits about that long, or until a running handler returns.
              const timespec tick{0, 100 * 1000 * 1000};
              while (!_done.load()) {
                  if (sigtimedwait(&set, nullptr, &tick) > 0)
                      handler(1 /* SERVICE_CONTROL_STOP */);
              }
          })
    {
    }
    // Must not run on the signal thread, such as from inside the handler, because a thread cannot
    // join itself.
    ~SignalControl() override
    {
        _done.store(true);
        _thread.join();
    }
    bool report(const ServiceStatus &) override { return true; }

private:
    // Declared before _thread so that it is initialised before the new thread reads it.
    std::atomic<bool> _done{false};
    std::thread _thread;
};
} // namespace

std::unique_ptr<ServiceStatusReporter> registerServiceControlHandler(const std::string &, ServiceControlHandler handler)
{
    return std::make_unique<SignalControl>(std::move(handler));
}

void runServiceDispatcher(const std::string &, std::function<void()> serviceMain)
{
    const sigset_t set = stopSignals();
    if (const int rc = pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0)
        throw Error("block stop signals", rc, systemErrorText(rc));
    serviceMain();
}

} // namespace platform
