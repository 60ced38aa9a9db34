/*
 * Stands in for elevation with fixed answers that start nothing, and reads the kernel version from
 * uname.
 */
#include "platform/elevation.h"

#include <cstdlib>
#include <sys/utsname.h>

namespace platform {

long long runElevated(const std::string &, const std::string &, bool) { return 0; }

ElevatedRun runElevatedAndWait(const std::string &, const std::string &, bool, std::chrono::milliseconds)
{
    return {};
}

int osMajorVersion()
{
    utsname name{};
    if (uname(&name) != 0)
        return 0;
    // atoi stops at the first non-digit, so "6.8.0" gives 6.
    return std::atoi(name.release);
}

} // namespace platform
