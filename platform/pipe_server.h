#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where a pipe address "\\.\pipe\<name>" lives on this system: on Windows the
// named pipe itself; elsewhere the abstract Unix-domain socket "<name>"
// (shown as "@<name>" in /proc/net/unix). The app's pipe server and the
// helper both use this mapping.
std::string pipeSocketName(std::string_view pipeAddress);

// The processes that serve the pipe address (the named pipe's server process
// on Windows; every holder of the listening socket elsewhere). Empty when
// nothing serves it. Throws platform::Error when the system cannot tell.
// On Windows this opens (and at once closes) a client connection to the pipe.
std::vector<std::uint32_t> pipeServerProcessIds(std::string_view pipeAddress);

} // namespace platform
