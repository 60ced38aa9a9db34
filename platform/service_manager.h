#pragma once
// A thin layer over the Windows Service Control Manager (unsupported elsewhere).

#include <cstdint>
#include <string>

namespace platform {

// A thin layer over the Service Control Manager. Every failure throws
// platform::Error with the system error code of the call. Elsewhere than on
// Windows there is no such manager: opening it fails with EOPNOTSUPP.

class ServiceHandle {
public:
    explicit ServiceHandle(void *handle) : _handle(handle) {}
    ServiceHandle(ServiceHandle &&other) noexcept : _handle(other._handle) { other._handle = nullptr; }
    ServiceHandle(const ServiceHandle &) = delete;
    ServiceHandle &operator=(const ServiceHandle &) = delete;
    ServiceHandle &operator=(ServiceHandle &&) = delete;
    ~ServiceHandle();

    // The current state (SERVICE_STOPPED 1 ... SERVICE_PAUSED 7), read with
    // QueryServiceStatusEx at the process information level.
    std::uint32_t queryState();
    void sendStop();
    void remove();
    // Restart after 5 seconds, three times; failure count reset after one day.
    void configureRestartRecovery();
    void start();

private:
    void *_handle;
};

class ServiceManager {
public:
    static ServiceManager open(std::uint32_t access);
    ServiceManager(ServiceManager &&other) noexcept : _handle(other._handle) { other._handle = nullptr; }
    ServiceManager(const ServiceManager &) = delete;
    ServiceManager &operator=(const ServiceManager &) = delete;
    ServiceManager &operator=(ServiceManager &&) = delete;
    ~ServiceManager();

    ServiceHandle openService(const std::string &name, std::uint32_t access);
    // An own-process, automatically started service running as LocalSystem.
    ServiceHandle createService(const std::string &name, const std::string &displayName,
                                const std::string &commandLine, std::uint32_t access);

private:
    explicit ServiceManager(void *handle) : _handle(handle) {}
    void *_handle;
};

} // namespace platform
