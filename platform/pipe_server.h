#pragma once
// Who serves a pipe address: the socket name behind "\\.\pipe\<name>" and the
// processes that listen on it.

#include "platform/process_account.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The name of a pipe address "\\.\pipe\<name>": on Windows the named pipe
// itself; elsewhere a Unix-domain socket called "<name>", abstract or a file
// in any folder (the app's pipe server keeps it in a folder of its user).
std::string pipeSocketName(std::string_view pipeAddress);

// The processes that serve the pipe address (the named pipe's server process
// on Windows; every holder of a listening socket of that name elsewhere). Empty when
// nothing serves it. Throws platform::Error when the system cannot tell.
// On Windows this opens (and at once closes) a client connection to the pipe,
// so the server sees a client come and go; while the server's instance is
// taken by another client it waits up to 5 seconds for it to be free.
std::vector<std::uint32_t> pipeServerProcessIds(std::string_view pipeAddress);

// A process that both holds the client end of the TCP connection accepted on
// `local` from `remote` and serves the pipe address (as findTcpClient and
// pipeServerProcessIds tell, in one look at the processes where the system
// allows it), or nothing. `first` is looked at before the others (the one
// found last time: the same app asks again). Throws platform::Error when the
// system cannot tell.
std::optional<std::uint32_t> tcpClientPipeServer(Ipv4Endpoint local, Ipv4Endpoint remote,
                                                 std::string_view pipeAddress,
                                                 std::optional<std::uint32_t> first = std::nullopt);

} // namespace platform
