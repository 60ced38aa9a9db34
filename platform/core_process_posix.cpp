/*
 * Probes and ends processes with kill, after refusing ids of 0 or less, which kill would take for
 * process groups.
 */
#include "platform/core_process.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform {

bool isProcessAlive(std::int64_t pid) noexcept
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return true;
    // Another error, such as EPERM, means that the process exists but may not be signalled.
    return errno != ESRCH;
}

bool terminateProcessTree(std::int64_t pid) noexcept
{
    if (pid <= 0)
        return false;
    // A negative id addresses the process group of that number, which exists only if the process
    // was made a group leader.
    const bool group = ::kill(-static_cast<pid_t>(pid), SIGKILL) == 0;
    const bool single = ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
    return group || single;
}

std::optional<std::uint32_t> readSmartAppControlPolicyState() noexcept
{
    return std::nullopt;
}

} // namespace platform
