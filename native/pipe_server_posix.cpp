#include "native/pipe_server.h"

#include "native/pipe_framing.h"
#include "native/pipe_path.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace velnor::native {

namespace {

std::runtime_error systemError(const char *what)
{
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

sockaddr_un addressOf(const std::string &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        throw std::runtime_error("pipe path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Takes the pipe name for this server: a lock beside the socket, held while
// the server lives, tells whether another server has it; a socket file left
// by a server that ended is then removed. Returns the lock's descriptor. The
// lock file itself stays, so that two servers never lock different files.
int claimPath(const std::string &path)
{
    const std::string lockPath = path + ".lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        throw systemError("lock pipe");
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        throw std::runtime_error("pipe is already in use");
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
            ::close(lock);
            throw std::runtime_error("pipe path is taken by another file");
        }
        ::unlink(path.c_str());
    }
    return lock;
}

class PosixPipeServer final : public PipeServer {
public:
    PosixPipeServer(const std::string &pipeName, PipeServerLimits limits, PipeServerFirstListen beforeFirstListen)
        : _path(socketPathForPipe(pipeName)), _limits(limits), _beforeFirstListen(std::move(beforeFirstListen)),
          _credit(limits.unacknowledged)
    {
        _lock = claimPath(_path);
        _listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (_listen < 0) {
            const auto error = systemError("socket");
            releaseLock();
            throw error;
        }
        const sockaddr_un address = addressOf(_path);
        const mode_t previous = ::umask(0177);
        const int bound = ::bind(_listen, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
        ::umask(previous);
        if (bound != 0 || ::listen(_listen, 8) != 0) {
            const auto error = systemError("bind");
            ::close(_listen);
            releaseLock();
            throw error;
        }
        if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            const auto error = systemError("pipe");
            ::close(_listen);
            ::unlink(_path.c_str());
            releaseLock();
            throw error;
        }
        _thread = std::thread([this] { run(); });
    }

    ~PosixPipeServer() override { stop(); }

    void setSink(Sink sink) override { _events.setSink(std::move(sink)); }

    size_t send(uint64_t connection, const PipeMessage *messages, size_t count) override
    {
        size_t taken = 0;
        {
            std::lock_guard lock(_mutex);
            if (_stopping)
                throw std::runtime_error("pipe server is stopped");
            requireClient(connection);
            // With nothing queued the messages go out at once from this
            // thread; only what the socket does not take now waits for the
            // I/O thread.
            if (_out.empty()) {
                taken = sendNow(messages, count);
                if (_out.empty())
                    return taken;
            } else {
                while (taken < count && _out.admits(messages[taken].payload.size(), _limits.queued)) {
                    _out.push(messages[taken].tag, messages[taken].payload);
                    ++taken;
                }
            }
        }
        wake();
        return taken;
    }

    void withdraw(const uint64_t *tags, size_t count) override
    {
        std::lock_guard lock(_mutex);
        _out.withdraw(tags, count);
    }

    bool isConnected(uint64_t connection) override
    {
        std::lock_guard lock(_mutex);
        return _client >= 0 && connection == _connection;
    }

    void dropClient(uint64_t connection) override
    {
        {
            std::lock_guard lock(_mutex);
            if (_client < 0 || connection != _connection)
                return;
            _dropRequested = connection;
        }
        wake();
    }

    void acknowledge(size_t bytes) override
    {
        if (_credit.acknowledged(bytes))
            wake();
    }

    void stop() override
    {
        {
            std::lock_guard lock(_mutex);
            if (_stopping)
                return;
            _stopping = true;
        }
        wake();
        if (_thread.joinable())
            _thread.join();
        ::close(_wake[0]);
        ::close(_wake[1]);
        ::close(_listen);
        ::unlink(_path.c_str());
        releaseLock();
    }

private:
    // Under _mutex.
    void requireClient(uint64_t connection) const
    {
        if (_client < 0 || connection != _connection)
            throw PipeClientGone("the client has gone");
    }

    // Writes frames while nothing is queued (under _mutex), all of them in
    // one call as far as the socket takes them. What it does not take waits
    // in _out, as far as the queue's limit admits. Gives how many messages
    // were taken.
    size_t sendNow(const PipeMessage *messages, size_t count)
    {
        // Up to kBatch frames per call: a header and a payload piece each.
        constexpr size_t kBatch = 256;
        std::array<std::array<char, 4>, kBatch> headers;
        std::array<iovec, 2 * kBatch> parts;
        size_t next = 0;
        while (next < count) {
            const size_t batch = std::min(kBatch, count - next);
            size_t total = 0;
            for (size_t i = 0; i < batch; ++i) {
                const std::string_view payload = messages[next + i].payload;
                const auto n = static_cast<uint32_t>(payload.size());
                headers[i] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                              static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
                parts[2 * i] = {headers[i].data(), headers[i].size()};
                parts[2 * i + 1] = {const_cast<char *>(payload.data()), payload.size()};
                total += headers[i].size() + payload.size();
            }
            msghdr message {};
            message.msg_iov = parts.data();
            message.msg_iovlen = 2 * batch;
            ssize_t sent;
            do {
                sent = ::sendmsg(_client, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            } while (sent < 0 && errno == EINTR);
            if (sent >= 0 && static_cast<size_t>(sent) == total) {
                next += batch;
                continue;
            }
            // The rest (or all of it, after a failure that the I/O thread then
            // meets) waits in _out: the frame that has begun to go out whole,
            // the ones after it as far as the queue's limit admits them.
            size_t done = sent > 0 ? static_cast<size_t>(sent) : 0;
            size_t i = 0;
            for (; i < batch && done > 0; ++i) {
                const size_t length = 4 + messages[next + i].payload.size();
                if (done < length) {
                    std::string rest;
                    rest.reserve(length - done);
                    const size_t inHeader = std::min<size_t>(done, 4);
                    rest.append(headers[i].data() + inHeader, 4 - inHeader);
                    rest.append(messages[next + i].payload.substr(done - inHeader));
                    _out.pushStarted(rest);
                    done = 0;
                    ++i;
                    break;
                }
                done -= length;
            }
            next += i;
            while (next < count && _out.admits(messages[next].payload.size(), _limits.queued)) {
                _out.push(messages[next].tag, messages[next].payload);
                ++next;
            }
            return next;
        }
        return count;
    }

    void releaseLock()
    {
        ::close(_lock);
        _lock = -1;
    }

    void wake()
    {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(_wake[1], &byte, 1);
    }

    void emit(PipeServerEvent event) { _events.emit(std::move(event)); }

    void closeClient(std::optional<std::string> error)
    {
        uint64_t connection;
        {
            std::lock_guard lock(_mutex);
            ::close(_client);
            _client = -1;
            _out.clear();
            connection = _connection;
        }
        _decoder = FrameDecoder(kMessageReportRoom);
        emit({PipeServerEvent::Kind::disconnected, connection, std::nullopt, {}, std::move(error)});
    }

    // Takes the next waiting client of the current user. Only one client is
    // served at a time: while it stays, the others wait in the socket's
    // backlog (as they wait for the one instance of the Windows pipe) and the
    // first of them is taken once it has gone.
    void acceptClients()
    {
        while (_client < 0) {
            const int fd = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                return;
            ucred cred {};
            socklen_t length = sizeof(cred);
            const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0;
            if (!known || cred.uid != geteuid()) {
                ::close(fd);
                continue;
            }
            uint64_t connection;
            {
                std::lock_guard lock(_mutex);
                _client = fd;
                connection = ++_connection;
            }
            emit({PipeServerEvent::Kind::connected, connection,
                  cred.pid > 0 ? std::optional<uint32_t>(static_cast<uint32_t>(cred.pid)) : std::nullopt, {}, {}});
        }
    }

    void readClient()
    {
        char buffer[64 * 1024];
        // Reading stops while the receiver has too much unacknowledged: the
        // socket then fills and the client's writes wait.
        while (_credit.open()) {
            const ssize_t n = ::recv(_client, buffer, sizeof(buffer), 0);
            if (n == 0) {
                closeClient(std::nullopt);
                return;
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return;
                closeClient(std::string(std::strerror(errno)));
                return;
            }
            if (!_decoder.feed(buffer, static_cast<size_t>(n))) {
                closeClient(std::string("message too large"));
                return;
            }
            while (auto frame = _decoder.next()) {
                _credit.reported(frame->size() - kMessageReportRoom);
                emit({PipeServerEvent::Kind::message, _connection, std::nullopt, std::move(*frame), {},
                      kMessageReportRoom});
            }
            // A short read took all there was; poll tells when more comes.
            if (static_cast<size_t>(n) < sizeof(buffer))
                return;
        }
    }

    // Returns false when the client went away.
    bool writeClient()
    {
        std::lock_guard lock(_mutex);
        constexpr size_t kPieces = 64;
        while (!_out.empty()) {
            std::array<iovec, kPieces> parts;
            size_t used = 0;
            _out.pieces(kPieces, [&](const char *data, size_t size) {
                parts[used++] = {const_cast<char *>(data), size};
            });
            msghdr message {};
            message.msg_iov = parts.data();
            message.msg_iovlen = used;
            const ssize_t n = ::sendmsg(_client, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return true;
                return false;
            }
            _out.written(static_cast<size_t>(n));
        }
        return true;
    }

    void run()
    {
        if (_beforeFirstListen)
            _beforeFirstListen();
        for (;;) {
            bool pendingOut;
            {
                std::lock_guard lock(_mutex);
                if (_stopping)
                    break;
                pendingOut = !_out.empty();
            }
            const bool reading = _client >= 0 && _credit.open();
            pollfd fds[3] = {{_wake[0], POLLIN, 0}, {_listen, static_cast<short>(_client < 0 ? POLLIN : 0), 0},
                             {_client, 0, 0}};
            nfds_t count = 2;
            if (_client >= 0 && (reading || pendingOut)) {
                fds[2].events = static_cast<short>((reading ? POLLIN : 0) | (pendingOut ? POLLOUT : 0));
                count = 3;
            }
            if (::poll(fds, count, -1) < 0) {
                if (errno == EINTR)
                    continue;
                emit({PipeServerEvent::Kind::failed, 0, std::nullopt, {}, std::string("poll: ") + std::strerror(errno)});
                break;
            }
            if (fds[0].revents) {
                char drain[64];
                while (::read(_wake[0], drain, sizeof(drain)) > 0) {
                }
            }
            if (const uint64_t dropped = _dropRequested.exchange(0); dropped != 0 && _client >= 0
                                                                     && dropped == _connection) {
                closeClient(std::string("client dropped by the server"));
                continue;
            }
            if (count == 3 && reading && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
                readClient();
            if (_client >= 0 && !writeClient())
                closeClient(std::string(std::strerror(errno)));
            if (_client < 0 && (fds[1].revents & POLLIN))
                acceptClients();
        }
        if (_client >= 0) {
            ::close(_client);
            _client = -1;
        }
    }

    std::string _path;
    PipeServerLimits _limits;
    PipeServerFirstListen _beforeFirstListen;
    int _lock = -1;
    int _listen = -1;
    int _wake[2] = {-1, -1};
    std::thread _thread;

    std::mutex _mutex; // guards _client and _connection (for senders), _out, _stopping
    int _client = -1;
    uint64_t _connection = 0; // of the current client, or the last one
    OutgoingFrames _out;
    bool _stopping = false;
    std::atomic<uint64_t> _dropRequested {0};
    FrameDecoder _decoder {kMessageReportRoom};
    ReportCredit _credit;

    PipeEventQueue _events;
};

} // namespace

std::unique_ptr<PipeServer> PipeServer::bind(const std::string &pipeName, PipeServerLimits limits,
                                             PipeServerFirstListen beforeFirstListen)
{
    return std::make_unique<PosixPipeServer>(pipeName, limits, std::move(beforeFirstListen));
}

} // namespace velnor::native
