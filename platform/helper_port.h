#pragma once
// Where the helper service publishes its loopback port (a volatile registry key
// on Windows, a root-owned runtime file elsewhere) and how the app reads it.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// Publication of the helper service's loopback port. On Windows the REG_DWORD
// "Port" under the volatile key
// HKLM\SYSTEM\CurrentControlSet\Services\VelnorHelperService\Runtime; elsewhere the file "Port" (decimal text) in a
// runtime folder owned by the service's account and writable by nobody else
// (/run/VelnorHelperService, or $VELNOR_HELPER_RUNTIME_DIR when set).

// Writes the port. Throws platform::Error with the system error code.
void publishHelperPort(std::uint16_t port);

// Removes the publication (the Runtime key or folder); a missing one is fine.
void deleteHelperRuntime() noexcept;

// The published port, or nothing when none is published or it cannot be
// trusted (elsewhere: a file not owned by root or writable by others).
std::optional<std::uint16_t> readHelperPort() noexcept;

#ifndef _WIN32
std::filesystem::path helperRuntimeDir();
#endif

} // namespace platform
