#include "platform/system_proxy.h"

#include <cstring>

namespace platform {

bool isOwnProxyServer(const std::string &server)
{
    const std::string prefix = std::string(kSystemProxyHost) + ":";
    if (server.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string port = server.substr(prefix.size());
    if (port.empty() || port.size() > 5)
        return false;
    for (const char c : port)
        if (c < '0' || c > '9')
            return false;
    const long value = std::stol(port);
    return value >= 1 && value <= 65535;
}

} // namespace platform
