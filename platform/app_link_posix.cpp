/*
 * Carries link messages over a Unix-domain socket, with both ends checking that the peer runs as
 * the same user. A sender connects, writes the whole message and shuts down its writing side; that
 * end of stream, not a length field, tells the server that the message is complete. The server
 * handles one connection at a time on its own thread, so a slow client or handler holds up the
 * next one. A pipe wakes that thread when the server is destroyed.
 */
#include "platform/app_link.h"

#include "platform/error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kReadTimeoutMs = 2000;

// Owns one descriptor and closes it on destruction or reset; -1 stands for none. Copying is
// deleted because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : _fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return _fd; }
    // Hands the descriptor to the caller, who must close it from then on.
    int release()
    {
        const int fd = _fd;
        _fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (_fd >= 0)
            ::close(_fd);
        _fd = fd;
    }

private:
    int _fd;
};

// A folder that only the current user owns and may enter.
bool isPrivateFolder(const std::string &path)
{
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a private folder does not count as one.
    // The mask 077 covers the group and other bits: mode 0700 passes, 0750 leaves 050 and fails.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

std::string privateFolder()
{
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && isPrivateFolder(runtime))
        return runtime;
    std::string folder = (std::filesystem::temp_directory_path() / ("VelnorVPN-" + std::to_string(::geteuid()))).string();
    // A folder left by an earlier run is fine, so EEXIST is not an error here; the check below
    // decides whether the existing one may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw lastError("create link folder", folder);
    if (!isPrivateFolder(folder))
        throw Error("create link folder", EACCES, folder + " belongs to another user or is open to others");
    return folder;
}

sockaddr_un socketAddress(const std::string &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, since the terminating zero copied below needs the last byte.
    if (path.size() >= sizeof(address.sun_path))
        throw Error("link socket", ENAMETOOLONG, path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool peerIsThisUser(int fd)
{
    // The kernel supplies these credentials, so the peer cannot choose the uid it shows.
    ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}

// A connection to a server of this user, or -1.
int connectToServer(const std::string &path)
{
    const sockaddr_un address = socketAddress(path);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return -1;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return -1;
    // Checked before anything is sent, so a link never reaches a server of another user; the early
    // return closes the socket.
    if (!peerIsThisUser(fd.get()))
        return -1;
    return fd.release();
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // send may take only part of the bytes, so the loop drops what was taken and goes on.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::string appLinkAddress()
{
    return privateFolder() + "/VelnorVPN.links";
}

bool appLinkServerRunning(const std::string &address)
{
    Fd fd(connectToServer(address));
    return fd.get() >= 0;
}

bool sendAppLinkMessage(const std::string &address, const AppLinkMessage &message)
{
    Fd fd(connectToServer(address));
    if (fd.get() < 0 || !writeAll(fd.get(), encodeAppLinkMessage(message)))
        return false;
    ::shutdown(fd.get(), SHUT_WR);
    // The server closes its end once it has read the message.
    pollfd wait{fd.get(), POLLIN, 0};
    ::poll(&wait, 1, kReadTimeoutMs);
    return true;
}

// Lives on the heap so that the thread can hold a plain pointer to it. The handlers and
// descriptors are set before the thread starts and stay unchanged until it has been joined.
struct AppLinkServer::Impl {
    std::string path;
    MessageHandler onMessage;
    RefusalHandler onRefused;
    Fd listener;
    Fd stopRead;
    Fd stopWrite;
    std::thread thread;

    void refuse(const std::string &reason)
    {
        if (onRefused)
            onRefused(reason);
    }

    void serve(int client)
    {
        if (!peerIsThisUser(client)) {
            refuse("a process of another user");
            return;
        }
        std::string bytes;
        char buffer[4096];
        // Reading goes on at exactly 8192 bytes, because only the next read shows whether the
        // message ends there. The first read that passes the limit ends the loop, so at most 8192
        // + 4096 = 12288 bytes are held, and deliver then refuses the message as too long.
        while (bytes.size() <= kAppLinkMaxBytes) {
            pollfd wait{client, POLLIN, 0};
            if (::poll(&wait, 1, kReadTimeoutMs) <= 0) {
                refuse("no complete message in time");
                return;
            }
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                refuse(std::string("read failed: ") + std::strerror(errno));
                return;
            }
            // The sender has shut down its writing side, so the message is complete; with no bytes
            // read it was a probe such as appLinkServerRunning makes.
            if (got == 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        deliver(bytes, onMessage, onRefused);
    }

    void run()
    {
        for (;;) {
            pollfd waits[2] = {{listener.get(), POLLIN, 0}, {stopRead.get(), POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Tested before accepting, so a stop request wins over connections that are still
            // waiting.
            if (waits[1].revents)
                return;
            Fd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (client.get() >= 0)
                serve(client.get());
        }
    }
};

AppLinkServer::AppLinkServer(std::string address, MessageHandler onMessage, RefusalHandler onRefused)
    : _impl(std::make_unique<Impl>())
{
    _impl->path = std::move(address);
    _impl->onMessage = std::move(onMessage);
    _impl->onRefused = std::move(onRefused);
    // Built first, so a path that is too long throws before any existing socket file is touched.
    const sockaddr_un socketPath = socketAddress(_impl->path);
    // Must come before the unlink, which would otherwise take the address away from a live server.
    if (appLinkServerRunning(_impl->path))
        throw Error("listen for links", EADDRINUSE, _impl->path);
    // What is left is the socket of an instance that ended.
    ::unlink(_impl->path.c_str());
    _impl->listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (_impl->listener.get() < 0)
        throw lastError("listen for links", _impl->path);
    // Owner-only from its creation on (the folder is owner-only as well).
    const mode_t previous = ::umask(077);
    const int bound = ::bind(_impl->listener.get(), reinterpret_cast<const sockaddr *>(&socketPath), sizeof socketPath);
    // Saved at once, since a later call may change errno.
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0)
        throw Error("listen for links", bindError, _impl->path);
    if (::listen(_impl->listener.get(), 8) != 0)
        throw lastError("listen for links", _impl->path);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw lastError("listen for links", "stop pipe");
    _impl->stopRead.reset(pipeEnds[0]);
    _impl->stopWrite.reset(pipeEnds[1]);
    // Started last: the steps above can throw, and by then no thread may be using the Impl that is
    // destroyed with them.
    _impl->thread = std::thread([impl = _impl.get()] { impl->run(); });
}

AppLinkServer::~AppLinkServer()
{
    const char stop = 1;
    // The byte makes stopRead readable, which ends the endless poll in run. A message being served
    // is finished first, so the join waits for its handler; a handler must therefore not destroy
    // its own server.
    [[maybe_unused]] const ssize_t written = ::write(_impl->stopWrite.get(), &stop, 1);
    if (_impl->thread.joinable())
        _impl->thread.join();
    // Closed only after the join, as the thread polls and accepts on this descriptor until it
    // ends.
    _impl->listener.reset();
    ::unlink(_impl->path.c_str());
}

} // namespace platform
