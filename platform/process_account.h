#pragma once
// Accounts of processes and of TCP clients: the SID of a process's owner and the
// owner of the client end of a loopback connection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The SID text of the account that owns process `pid` ("S-1-5-21-..." on
// Windows; "S-1-22-1-<uid>" with the effective uid elsewhere). Throws
// platform::Error carrying the system error code of the call that failed.
std::string accountSidOfProcess(std::uint32_t pid);

// An IPv4 endpoint, address and port in host byte order.
struct Ipv4Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// The client end of a TCP connection accepted on `local` from `remote`: the
// account that owns it and the processes that hold it (one on Windows, every
// holder of the socket elsewhere; empty when unknown).
struct TcpClient {
    std::string accountSid;
    std::vector<std::uint32_t> processIds;
};

// Finds the client end of the connection in the system's TCP table (a fresh
// snapshot for every call). Nothing when no row matches or its owner cannot be
// read; throws platform::Error when the table itself cannot be read.
// `withProcesses` asks for the process ids too (a costlier look-up on Linux).
std::optional<TcpClient> findTcpClient(Ipv4Endpoint local, Ipv4Endpoint remote, bool withProcesses);

// ASCII case-insensitive equality of two SID texts.
bool sameSid(std::string_view a, std::string_view b);

} // namespace platform
