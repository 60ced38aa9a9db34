/*
 * Carries bytes over a Unix-domain stream socket whose descriptor, set once connect succeeds, is
 * the only state; reads and writes share it without a lock. shutdown ends both directions but
 * leaves the descriptor open, so a blocked readSome can return 0 before the destructor closes it.
 */
#include "native/pipe_client.h"

#include "native/pipe_path.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velnor::native {

struct PipeClient::Impl {
    int fd = -1;
};

PipeClient::PipeClient() : _impl(std::make_unique<Impl>()) {}

PipeClient::~PipeClient()
{
    if (_impl->fd >= 0)
        ::close(_impl->fd);
}

void PipeClient::connect(std::string_view pipeName)
{
    const std::string path = socketPathForPipe(pipeName);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The array must also hold the terminating zero, so a path of exactly its size is already too
    // long.
    if (path.size() >= sizeof(address.sun_path))
        throw std::runtime_error("pipe path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw std::runtime_error(std::string("connect: ") + std::strerror(error));
    }
    _impl->fd = fd;
}

void PipeClient::write(std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // One call may take only part: after 4 of 10 bytes the next round sends 6 from offset 4.
        // MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = ::send(_impl->fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        }
        done += static_cast<size_t>(n);
    }
}

size_t PipeClient::readSome(char *buffer, size_t capacity)
{
    for (;;) {
        const ssize_t n = ::recv(_impl->fd, buffer, capacity, 0);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno == EINTR)
            continue;
        // A reset counts as the end of the connection, like an orderly close.
        if (errno == ECONNRESET)
            return 0;
        throw std::runtime_error(std::string("read: ") + std::strerror(errno));
    }
}

void PipeClient::shutdown()
{
    if (_impl->fd >= 0)
        ::shutdown(_impl->fd, SHUT_RDWR);
}

} // namespace velnor::native
