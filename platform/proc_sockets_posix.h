#pragma once
// Readers of Linux's socket tables under /proc (Linux only).

#include "platform/process_account.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct TcpRow {
    std::uint32_t uid = 0;
    std::uint64_t inode = 0;
};

// The /proc/net/tcp row with the given local and remote ends. Throws
// platform::Error when the table cannot be read.
std::optional<TcpRow> findTcpRow(Ipv4Endpoint rowLocal, Ipv4Endpoint rowRemote);

// Socket inodes of listening Unix-domain sockets named `name`: the abstract
// socket "@<name>" or a socket file "<any folder>/<name>".
std::vector<std::uint64_t> listeningUnixSocketInodes(const std::string &name);

// Every process that holds a descriptor of the socket with `inode`.
std::vector<std::uint32_t> processesHoldingSocket(std::uint64_t inode);

} // namespace platform
