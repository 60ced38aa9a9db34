#pragma once
// The service body: the asynchronous runtime, the loopback HTTP server that
// serves the routes to the owner's processes, and the orderly shutdown.

#include "platform/service_host.h"
#include "service/shutdown_signal.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace helper {

// The asynchronous runtime of the service body: I/O worker threads and a
// separate pool for blocking work (file access, hashing, process start, exit waits).
class ServiceRuntime {
public:
    // Throws when the threads cannot be made.
    explicit ServiceRuntime(unsigned workers = 0);
    ~ServiceRuntime();
    ServiceRuntime(const ServiceRuntime &) = delete;
    ServiceRuntime &operator=(const ServiceRuntime &) = delete;

    struct Parts;
    Parts &parts() { return *_parts; }

private:
    std::unique_ptr<Parts> _parts;
};

// How long shutdown waits for open connections before it closes them.
inline constexpr std::chrono::seconds CONNECTION_DRAIN_LIMIT{8};

// The service body: listens on 127.0.0.1, publishes the port, reports running,
// serves the helper's routes to the owner's processes until `shutdown` is set,
// then drains, withdraws the port and stops the managed core. Nothing on
// success; the failure's text otherwise.
std::optional<std::string> run_service(const std::string &ownerSid, ShutdownSignal &shutdown,
                                       platform::ServiceStatusReporter &status, ServiceRuntime &runtime);

} // namespace helper
