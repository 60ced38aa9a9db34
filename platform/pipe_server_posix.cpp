/*
 * Links listening Unix sockets to processes through the inode numbers that both the socket table
 * and the descriptor links show.
 */
#include "platform/pipe_server.h"
#include "platform/proc_sockets_posix.h"

#include <algorithm>

namespace platform {

std::vector<std::uint32_t> pipeServerProcessIds(std::string_view pipeAddress)
{
    std::vector<std::uint32_t> pids;
    for (std::uint64_t inode : listeningUnixSocketInodes(pipeSocketName(pipeAddress))) {
        // A process may hold several of these sockets, or share one with another process, so a pid
        // is added only when new.
        for (std::uint32_t pid : processesHoldingSocket(inode))
            if (std::find(pids.begin(), pids.end(), pid) == pids.end())
                pids.push_back(pid);
    }
    return pids;
}

std::optional<std::uint32_t> tcpClientPipeServer(Ipv4Endpoint local, Ipv4Endpoint remote,
                                                 std::string_view pipeAddress, std::optional<std::uint32_t> first)
{
    // The client's end is the row whose local end is our remote end.
    const auto row = findTcpRow(remote, local);
    // Inode 0 belongs to no descriptor, so no process could be matched to such a row.
    if (!row || row->inode == 0)
        return std::nullopt;
    const std::vector<std::uint64_t> listening = listeningUnixSocketInodes(pipeSocketName(pipeAddress));
    // With no listener there is no need to walk through the processes.
    if (listening.empty())
        return std::nullopt;
    return processHoldingSockets(row->inode, listening, first);
}

} // namespace platform
