/*
 * Builds account texts from numeric Linux uids out of two sources: a process's status file under
 * /proc, and the socket row that findTcpRow gives. Both functions put the same prefix before the
 * uid, so their results can be compared as text.
 */
#include "platform/process_account.h"
#include "platform/error.h"
#include "platform/proc_sockets_posix.h"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace platform {

std::string accountSidOfProcess(std::uint32_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status)
        throw Error("read process account", ESRCH, systemErrorText(ESRCH));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) != 0)
            continue;
        // The real uid comes first and the effective one second, so "Uid: 1000 0 0 0" gives
        // S-1-22-1-0.
        std::istringstream fields(line.substr(4));
        unsigned long real = 0, effective = 0;
        if (fields >> real >> effective)
            return "S-1-22-1-" + std::to_string(effective);
        break;
    }
    throw Error("read process account", EIO, systemErrorText(EIO));
}

std::optional<TcpClient> findTcpClient(Ipv4Endpoint local, Ipv4Endpoint remote, bool withProcesses)
{
    // The client's end is the row whose local end is our remote end and whose
    // remote end is our local end.
    const auto row = findTcpRow(remote, local);
    if (!row)
        return std::nullopt;
    TcpClient client;
    client.accountSid = "S-1-22-1-" + std::to_string(row->uid);
    // With inode 0 the search for holders is skipped and the list stays empty, though the account
    // is still given.
    if (withProcesses && row->inode != 0)
        client.processIds = processesHoldingSocket(row->inode);
    return client;
}

} // namespace platform
