#pragma once
// Running as a service: the status reports to the service manager and the
// control requests it sends (SIGTERM and SIGINT elsewhere).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// A status report to the service manager (the fields of SERVICE_STATUS; the
// service type is always "own process").
struct ServiceStatus {
    std::uint32_t currentState = 0;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t checkpoint = 0;
    std::uint32_t waitHintMs = 0;
    std::uint32_t win32ExitCode = 0;
};

class ServiceStatusReporter {
public:
    virtual ~ServiceStatusReporter() = default;
    // False when the report could not be made.
    virtual bool report(const ServiceStatus &status) = 0;
};

// Handles one control code (SERVICE_CONTROL_*) and returns the Win32 result.
// Called on the dispatcher's thread (Windows) or a signal thread (elsewhere,
// where SIGTERM and SIGINT arrive as SERVICE_CONTROL_STOP).
using ServiceControlHandler = std::function<std::uint32_t(std::uint32_t control)>;

// Registers the control handler of service `name`; nothing when that fails.
// The reporter makes the status reports of the service.
std::unique_ptr<ServiceStatusReporter> registerServiceControlHandler(const std::string &name,
                                                                     ServiceControlHandler handler);

// Runs the service dispatcher with its one entry `serviceMain` and returns once
// the service has stopped. Windows: StartServiceCtrlDispatcherW (fails when the
// program was not started by the Service Control Manager); elsewhere the entry
// runs in the foreground on the calling thread, which must be the only thread
// so far (the stop signals are blocked here for every later thread). Throws
// platform::Error when the dispatcher fails.
void runServiceDispatcher(const std::string &name, std::function<void()> serviceMain);

} // namespace platform
