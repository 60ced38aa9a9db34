#include "platform/core_process.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace platform {

bool isProcessAlive(std::int64_t pid) noexcept
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return true;
    return errno != ESRCH;
}

void tieChildToParent(std::int64_t parentPid) noexcept
{
    ::setpgid(0, 0);
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // The parent may have died before the request above took effect.
    if (static_cast<std::int64_t>(::getppid()) != parentPid)
        ::_exit(127);
}

bool terminateProcessTree(std::int64_t pid) noexcept
{
    if (pid <= 0)
        return false;
    const bool group = ::kill(-static_cast<pid_t>(pid), SIGKILL) == 0;
    const bool single = ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
    return group || single;
}

std::optional<std::uint32_t> readSmartAppControlPolicyState() noexcept
{
    return std::nullopt;
}

} // namespace platform
