#include "platform/pipe_server.h"
#include "platform/proc_sockets_posix.h"

#include <algorithm>

namespace platform {

std::vector<std::uint32_t> pipeServerProcessIds(std::string_view pipeAddress)
{
    std::vector<std::uint32_t> pids;
    for (std::uint64_t inode : listeningUnixSocketInodes(pipeSocketName(pipeAddress))) {
        for (std::uint32_t pid : processesHoldingSocket(inode))
            if (std::find(pids.begin(), pids.end(), pid) == pids.end())
                pids.push_back(pid);
    }
    return pids;
}

} // namespace platform
