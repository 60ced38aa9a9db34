#pragma once
// Who serves a pipe address: the socket name behind "\\.\pipe\<name>" and the
// processes that listen on it.

#include <cstdint>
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
// On Windows this opens (and at once closes) a client connection to the pipe.
std::vector<std::uint32_t> pipeServerProcessIds(std::string_view pipeAddress);

} // namespace platform
