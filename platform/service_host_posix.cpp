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
        : thread_([this, handler = std::move(handler)] {
              const sigset_t set = stopSignals();
              const timespec tick{0, 100 * 1000 * 1000};
              while (!done_.load()) {
                  if (sigtimedwait(&set, nullptr, &tick) > 0)
                      handler(1 /* SERVICE_CONTROL_STOP */);
              }
          })
    {
    }
    ~SignalControl() override
    {
        done_.store(true);
        thread_.join();
    }
    bool report(const ServiceStatus &) override { return true; }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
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
