#pragma once
// The wait of a watcher thread: until `fd` has something to read, or until
// `stop` (an eventfd) is signalled.

#include <cerrno>
#include <poll.h>

namespace platform {

// True when `fd` is readable; false when `stop` was signalled or the wait failed.
inline bool waitReadable(int fd, int stop)
{
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        return !fds[1].revents;
    }
}

} // namespace platform
