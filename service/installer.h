#pragma once
// Installing and removing the helper as a Windows service through the Service
// Control Manager.

#include "platform/service_manager.h"
#include "service/helper_failure.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace helper {

inline constexpr const char *SERVICE_NAME = "VelnorHelperService";

// Registers and starts the helper service for the account of process
// `ownerPid`, replacing any registration there is. Nothing on success; a
// failure carries the exit code of its step (platform/helper_install.h).
std::optional<HelperFailure> install_service(std::uint32_t ownerPid);

// Stops and deletes the service if it exists and waits until it is gone.
std::optional<HelperFailure> uninstall_service(platform::ServiceManager &manager);

// Waits until the service name no longer opens.
std::optional<HelperFailure> wait_for_service_deletion(platform::ServiceManager &manager);

// The service handle, or the system error code of OpenServiceW.
std::variant<platform::ServiceHandle, int> open_helper_service(platform::ServiceManager &manager, std::uint32_t access);

// "Stopped", "StartPending", ... for a service state value.
std::string serviceStateName(std::uint32_t state);

} // namespace helper
