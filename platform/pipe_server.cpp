/*
 * Strips the Windows pipe prefix, so \\.\pipe\abc gives abc; other text comes back unchanged.
 */
#include "platform/pipe_server.h"

namespace platform {

std::string pipeSocketName(std::string_view pipeAddress)
{
    constexpr std::string_view prefix = "\\\\.\\pipe\\";
    if (pipeAddress.substr(0, prefix.size()) == prefix)
        pipeAddress.remove_prefix(prefix.size());
    return std::string(pipeAddress);
}

} // namespace platform
