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

// The owner and inode of the TCP socket with the given local and remote ends:
// asked of the kernel for that one socket, else read from /proc/net/tcp.
// Throws platform::Error when the table cannot be read.
std::optional<TcpRow> findTcpRow(Ipv4Endpoint rowLocal, Ipv4Endpoint rowRemote);

// The kernel's answer for the one socket with these ends (a socket-diagnostics
// lookup by address, not a walk of every socket of the machine). Nothing when
// there is no such socket or the kernel cannot be asked.
std::optional<TcpRow> lookUpTcpSocket(Ipv4Endpoint rowLocal, Ipv4Endpoint rowRemote);

// The same read from /proc/net/tcp (every socket of the machine). Throws
// platform::Error when the table cannot be read.
std::optional<TcpRow> scanTcpTable(Ipv4Endpoint rowLocal, Ipv4Endpoint rowRemote);

// Socket inodes of listening Unix-domain sockets named `name`: the abstract
// socket "@<name>" or a socket file "<any folder>/<name>".
std::vector<std::uint64_t> listeningUnixSocketInodes(const std::string &name);

// Every process that holds a descriptor of the socket with `inode`.
std::vector<std::uint32_t> processesHoldingSocket(std::uint64_t inode);

// A process that holds descriptors of both the socket with `inode` and one of
// the sockets with `anyOf`, or nothing: the first one found, looking at
// `first` (when given) before the others.
std::optional<std::uint32_t> processHoldingSockets(std::uint64_t inode, const std::vector<std::uint64_t> &anyOf,
                                                   std::optional<std::uint32_t> first = std::nullopt);

} // namespace platform
