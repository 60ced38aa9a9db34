// Boost 1.74's Asio needs <utility> before it in C++20.
#include <utility>

#include "service/helper_server.h"

#include "platform/error.h"
#include "platform/helper_port.h"
#include "platform/pipe_server.h"
#include "platform/process_account.h"
#include "service/helper_failure.h"
#include "service/helper_routes.h"
#include "service/log_ring.h"
#include "service/managed_core.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <list>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#endif

namespace helper {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// The workers run io and the pool runs blocking jobs. Both use members of this struct, so the
// threads must be joined before it is destroyed.
struct ServiceRuntime::Parts {
    asio::io_context io;
    // Keeps run() from returning while no operation is pending; without it the workers could end
    // before the server has opened its listener.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::thread_pool blocking{4};
    std::vector<std::thread> workers;
};

ServiceRuntime::ServiceRuntime(unsigned workers) : _parts(std::make_unique<Parts>())
{
    // hardware_concurrency() may return 0 when the count is unknown, and max() then gives 2
    // workers; with 8 hardware threads it gives 8.
    if (workers == 0)
        workers = std::max(2u, std::thread::hardware_concurrency());
    try {
        for (unsigned i = 0; i < workers; ++i)
            _parts->workers.emplace_back([io = &_parts->io] { io->run(); });
    } catch (...) {
        // The destructor does not run after a throwing constructor, and destroying a joinable
        // std::thread ends the process, so the threads already made are joined here first.
        _parts->work.reset();
        _parts->io.stop();
        for (auto &worker : _parts->workers)
            worker.join();
        throw;
    }
}

ServiceRuntime::~ServiceRuntime()
{
    // stop() makes run() return without running the handlers still queued. The pool is joined
    // while io still exists, because a job that is running may yet post its reply there.
    _parts->work.reset();
    _parts->io.stop();
    for (auto &worker : _parts->workers)
        worker.join();
    _parts->blocking.join();
}

namespace {

constexpr std::size_t HEAD_LIMIT = 16 * 1024;

platform::Ipv4Endpoint toEndpoint(const tcp::endpoint &endpoint)
{
    return {endpoint.address().to_v4().to_uint(), endpoint.port()};
}

// A child process that inherited the listening socket would keep the port open after the helper
// has closed its own handle.
void makeNotInheritable(tcp::acceptor &acceptor)
{
#ifdef _WIN32
    const SOCKET socket = static_cast<SOCKET>(acceptor.native_handle());
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
#else
    ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
#endif
}

// Whether the connection's client runs under the owner account. Every
// failure is a refusal.
bool check_peer_owner(const tcp::socket &socket, const std::string &ownerSid)
{
    boost::system::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    if (ec)
        return false;
    const auto local = socket.local_endpoint(ec);
    if (ec || !remote.address().is_v4() || !local.address().is_v4())
        return false;
    try {
        const auto client = platform::findTcpClient(toEndpoint(local), toEndpoint(remote), false);
        return client && platform::sameSid(client->accountSid, ownerSid);
    } catch (const std::exception &) {
        return false;
    }
}

class HelperServer;

// One client connection, handling one request at a time: readHead, onHead, then readBody or
// runBlocking where the route needs them, then send, which returns to readHead or closes. Pending
// handlers hold a shared_ptr to the session, so it is destroyed once the last of them is gone. The
// flags change only on the socket's strand and need no lock.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, std::shared_ptr<HelperServer> server, asio::thread_pool &blocking)
        : _socket(std::move(socket)), _server(std::move(server)), _blocking(blocking)
    {
    }
    ~Session();

    void start();
    // Ends the connection once the request in progress (if any) is answered.
    void finish()
    {
        // The caller is on another thread, so the work is posted to the strand. Closing an idle
        // connection ends its pending read with an error; a busy one is closed by send() after its
        // reply. A head that has only partly arrived counts as idle.
        asio::post(_socket.get_executor(), [self = shared_from_this()] {
            self->_finishing = true;
            if (!self->_inRequest)
                self->close();
        });
    }
    void forceClose()
    {
        asio::post(_socket.get_executor(), [self = shared_from_this()] { self->close(); });
    }

private:
    void readHead();
    void onHead(std::size_t headSize);
    void readBody(ReadBody request);
    void runBlocking(std::function<HttpReply()> work);
    void send(HttpReply reply);
    void close()
    {
        boost::system::error_code ignored;
        _socket.shutdown(tcp::socket::shutdown_both, ignored);
        _socket.close(ignored);
    }

    tcp::socket _socket;
    std::shared_ptr<HelperServer> _server;
    asio::thread_pool &_blocking;
    // Bytes received but not yet consumed. Reading a head may also bring in body bytes or the next
    // request, so each step erases just what it used.
    std::string _buffer;
    HttpRequestHead _head;
    bool _inRequest = false;
    bool _finishing = false;
    // Set while body bytes of this request may still be in the stream. send() then closes the
    // connection, as they would otherwise be parsed as the next head.
    bool _bodyLeftUnread = false;
};

// Accepts connections, checks the account behind each and hands the accepted ones to a Session.
// The calls go in the order bind, port, start, shutdown. Once started, the acceptor and the timer
// are used on the acceptor's strand, while _mutex guards the session lists, which sessions change
// from different threads.
class HelperServer : public std::enable_shared_from_this<HelperServer> {
public:
    HelperServer(asio::io_context &io, asio::thread_pool &blocking, std::string ownerSid)
        : _io(io), _blocking(blocking), _acceptor(asio::make_strand(io)), _pause(_acceptor.get_executor()),
          _ownerSid(std::move(ownerSid))
    {
    }

    // Opens the listener; the error's text on failure.
    std::optional<std::string> bind()
    {
        boost::system::error_code ec;
        _acceptor.open(tcp::v4(), ec);
        if (!ec)
            makeNotInheritable(_acceptor);
        // Port 0 lets the system pick a free port, which port() reads back for publishing.
        if (!ec)
            _acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), ec);
        if (!ec)
            _acceptor.listen(128, ec);
        if (ec) {
            boost::system::error_code ignored;
            _acceptor.close(ignored);
            return ec.message();
        }
        return std::nullopt;
    }

    std::variant<std::uint16_t, std::string> port()
    {
        boost::system::error_code ec;
        const auto endpoint = _acceptor.local_endpoint(ec);
        if (ec)
            return ec.message();
        return endpoint.port();
    }

    void start()
    {
        asio::post(_acceptor.get_executor(), [self = shared_from_this()] { self->accept(); });
    }

    // Stops accepting, tells every connection to finish and waits for them up
    // to `limit`; the ones still open then are closed.
    void shutdown(std::chrono::steady_clock::duration limit)
    {
        std::promise<void> closed;
        // Accept handlers run on this same strand, so after this one no new session starts and
        // liveSessions() below misses none. shutdown() must not be called on the strand, where the
        // wait would block the very handler it waits for.
        asio::post(_acceptor.get_executor(), [this, &closed] {
            _stopping = true;
            boost::system::error_code ignored;
            _acceptor.close(ignored);
            // Cancelling completes the timer's wait early; its handler calls accept(), which
            // returns because _stopping is set.
            _pause.cancel();
            closed.set_value();
        });
        closed.get_future().wait();
        for (const auto &session : liveSessions())
            session->finish();
        std::unique_lock lock(_mutex);
        // Wakes when the last session is destroyed. The lock is released before liveSessions(),
        // which takes the same mutex. With a limit of 8 s and the 2 s after the forced close, the
        // two waits take about 10 s at most. A session whose job is still on the blocking pool
        // outlives even the forced close.
        if (!_drained.wait_for(lock, limit, [this] { return _sessions.empty(); })) {
            lock.unlock();
            for (const auto &session : liveSessions())
                session->forceClose();
            lock.lock();
            _drained.wait_for(lock, std::chrono::seconds(2), [this] { return _sessions.empty(); });
        }
    }

    asio::thread_pool &blocking() { return _blocking; }

private:
    std::vector<std::shared_ptr<Session>> liveSessions();

    void accept()
    {
        if (_stopping)
            return;
        // The new socket gets a strand of its own, so the handlers of one session never overlap
        // although several workers run io.
        _acceptor.async_accept(asio::make_strand(_io), [this, self = shared_from_this()](boost::system::error_code ec,
                                                                                          tcp::socket socket) {
            if (_stopping)
                return;
            if (ec) {
                push_log_line("Helper could not accept a connection: " + ec.message());
                // A lasting failure, such as running out of handles, would otherwise make this
                // loop retry and log without a pause.
                _pause.expires_after(std::chrono::seconds(1));
                _pause.async_wait([this, self](boost::system::error_code) { accept(); });
                return;
            }
            if (!check_peer_owner(socket, _ownerSid)) {
                // exchange() returns the previous value, so only the first refusal in the process
                // is logged.
                if (!_refusalNoticed.exchange(true))
                    push_log_line("Helper refused a connection from an account other than its owner");
                boost::system::error_code ignored;
                socket.close(ignored);
            } else {
                auto session = std::make_shared<Session>(std::move(socket), self, _blocking);
                session->start();
            }
            accept();
        });
    }

    asio::io_context &_io;
    asio::thread_pool &_blocking;
    tcp::acceptor _acceptor;
    asio::steady_timer _pause;
    std::string _ownerSid;
    bool _stopping = false; // touched on the acceptor's strand only
    std::mutex _mutex;
    std::condition_variable _drained;
    // A pointer stays listed until ~Session removes it, so an empty list means that the tracked
    // sessions are gone. The pointers are only compared; access goes through the weak ones, which
    // no longer lock once destruction has begun.
    std::list<Session *> _sessions;
    std::list<std::weak_ptr<Session>> _weakSessions;

    friend class Session;
    void track(const std::shared_ptr<Session> &session)
    {
        std::lock_guard lock(_mutex);
        _sessions.push_back(session.get());
        _weakSessions.push_back(session);
    }
    void untrack(Session *session)
    {
        std::lock_guard lock(_mutex);
        _sessions.remove(session);
        _weakSessions.remove_if([](const std::weak_ptr<Session> &weak) { return weak.expired(); });
        if (_sessions.empty())
            _drained.notify_all();
    }

public:
    static std::atomic<bool> _refusalNoticed;
};

std::atomic<bool> HelperServer::_refusalNoticed{false};

// Returns owning pointers so that the sessions can be used without the lock. The result must not
// be destroyed under _mutex either: dropping a last reference runs ~Session, which locks it in
// untrack().
std::vector<std::shared_ptr<Session>> HelperServer::liveSessions()
{
    std::lock_guard lock(_mutex);
    std::vector<std::shared_ptr<Session>> live;
    for (const auto &weak : _weakSessions)
        if (auto session = weak.lock())
            live.push_back(std::move(session));
    return live;
}

Session::~Session()
{
    _server->untrack(this);
}

void Session::start()
{
    // Registers before the first read so that shutdown can find the session. The constructor could
    // not do this, as shared_from_this() does not work there yet.
    _server->track(shared_from_this());
    asio::dispatch(_socket.get_executor(), [self = shared_from_this()] { self->readHead(); });
}

void Session::readHead()
{
    if (_finishing) {
        close();
        return;
    }
    // If no blank line turns up within HEAD_LIMIT, 16384 bytes, the read fails and the connection
    // closes without a reply. size ends with the blank line, though _buffer may hold more.
    asio::async_read_until(_socket, asio::dynamic_buffer(_buffer, HEAD_LIMIT), "\r\n\r\n",
                           [self = shared_from_this()](boost::system::error_code ec, std::size_t size) {
                               if (ec) {
                                   self->close();
                                   return;
                               }
                               self->onHead(size);
                           });
}

void Session::onHead(std::size_t headSize)
{
    auto parsed = parseRequestHead(std::string_view(_buffer).substr(0, headSize));
    _buffer.erase(0, headSize);
    _inRequest = true;
    if (!parsed) {
        // send() takes the method, version and keep-alive from _head, so the previous request's
        // head must not shape this reply.
        _head = HttpRequestHead{};
        auto reply = handle_rejection(Rejection::InvalidHeader);
        reply.close = true;
        send(std::move(reply));
        return;
    }
    _head = std::move(*parsed);
    // A body this request does not read leaves the stream unframed.
    const bool declaresBody = _head.first("transfer-encoding") != nullptr ||
                              std::any_of(_head.headers.begin(), _head.headers.end(), [](const HttpHeader &header) {
                                  return equalsIgnoringCase(header.name, "content-length") && header.value != "0" &&
                                         header.value != "+0";
                              });
    // Stays set until readBody has the body, so a reply decided from the head alone closes the
    // connection if a body was declared.
    _bodyLeftUnread = declaresBody;
    auto decision = routeHead(_head);
    if (auto *reply = std::get_if<HttpReply>(&decision)) {
        send(std::move(*reply));
    } else if (auto *ping = std::get_if<PingWork>(&decision)) {
        // File access runs on the blocking pool, never on a connection's thread.
        runBlocking([coreSha256 = std::move(ping->coreSha256)] {
            try {
                return handle_ping(coreSha256);
            } catch (const std::exception &error) {
                return pingTaskFailed(error.what());
            }
        });
    } else if (std::holds_alternative<LogsWork>(decision)) {
        send(handle_logs());
    } else {
        readBody(std::get<ReadBody>(decision));
    }
}

void Session::readBody(ReadBody request)
{
    // Takes what arrived along with the head. With a length of 10 and 6 bytes buffered, the read
    // below fetches 4 more at offset 6; with 15 buffered, 5 stay for the next head.
    const std::size_t have = std::min(_buffer.size(), request.length);
    auto body = std::make_shared<std::string>(_buffer.substr(0, have));
    _buffer.erase(0, have);
    body->resize(request.length);
    auto onBody = [self = shared_from_this(), body, request](boost::system::error_code ec, std::size_t) {
        if (ec) {
            self->_bodyLeftUnread = true;
            self->send(handle_rejection(Rejection::Unhandled));
            return;
        }
        self->_bodyLeftUnread = self->_head.first("transfer-encoding") != nullptr;
        auto decoded = routeBody(request.route, *body);
        if (auto *reply = std::get_if<HttpReply>(&decoded)) {
            self->send(std::move(*reply));
        } else if (auto *start = std::get_if<StartParams>(&decoded)) {
            boost::system::error_code e1, e2;
            const auto local = self->_socket.local_endpoint(e1);
            const auto remote = self->_socket.remote_endpoint(e2);
            PipeOwnerCheck check;
            // Otherwise check stays empty, and calling it would throw std::bad_function_call,
            // which ends in startTaskFailed.
            if (!e1 && !e2 && local.address().is_v4() && remote.address().is_v4()) {
                check = [local = toEndpoint(local), remote = toEndpoint(remote)](const std::string &address) {
                    // The process that passed last time is looked at first: the
                    // same app starts its cores again and again. It is checked
                    // like any other.
                    static std::atomic<std::uint32_t> lastServer{0};
                    try {
                        // The static is shared by all sessions and pool threads, hence the atomic;
                        // 0 means that no process has passed yet.
                        const auto last = lastServer.load();
                        const auto server = platform::tcpClientPipeServer(
                            local, remote, address, last ? std::optional<std::uint32_t>(last) : std::nullopt);
                        if (!server)
                            return false;
                        lastServer = *server;
                        return true;
                    } catch (const std::exception &) {
                    }
                    return false;
                };
            }
            self->runBlocking([params = std::move(*start), check = std::move(check)] {
                try {
                    return handle_start(params, check);
                } catch (const std::exception &error) {
                    return startTaskFailed(error.what());
                }
            });
        } else {
            self->runBlocking([params = std::get<StopParams>(std::move(decoded))] {
                try {
                    return handle_stop(params);
                } catch (const std::exception &error) {
                    return stopTaskFailed(error.what());
                }
            });
        }
    };
    if (have == request.length) {
        onBody({}, 0);
        return;
    }
    asio::async_read(_socket, asio::buffer(body->data() + have, request.length - have), std::move(onBody));
}

void Session::runBlocking(std::function<HttpReply()> work)
{
    // The work runs to its end even when the client goes away.
    asio::post(_blocking, [self = shared_from_this(), work = std::move(work)] {
        // The jobs turn std::exception into a reply themselves, since an exception leaving a pool
        // thread ends the process. The reply goes back through the strand because send() uses the
        // socket and flags.
        HttpReply reply = work();
        asio::post(self->_socket.get_executor(),
                   [self, reply = std::move(reply)]() mutable { self->send(std::move(reply)); });
    });
}

void Session::send(HttpReply reply)
{
    const bool keepOpen =
        !reply.close && !_finishing && !_bodyLeftUnread && _head.keepAlive() && _socket.is_open();
    const unsigned version = _head.versionMinor == 0 ? 10 : 11;
    auto done = [self = shared_from_this(), keepOpen](boost::system::error_code ec, std::size_t) {
        self->_inRequest = false;
        // _finishing is tested again because finish() may have come in while the reply was being
        // written.
        if (ec || !keepOpen || self->_finishing) {
            self->close();
            return;
        }
        self->readHead();
    };
    auto fill = [&](auto &message) {
        for (const auto &[name, value] : reply.headers)
            message.set(name, value);
        // HTTP/1.0 closes by default, so keeping the connection open has to be announced.
        if (version == 10 && keepOpen)
            message.set(http::field::connection, "keep-alive");
    };
    if (_head.method == "HEAD") {
        // A HEAD reply states the length of the body but leaves the body out.
        auto message = std::make_shared<http::response<http::empty_body>>(static_cast<http::status>(reply.status), version);
        fill(*message);
        message->set(http::field::content_length, std::to_string(reply.body.size()));
        http::async_write(_socket, *message, [message, done](boost::system::error_code ec, std::size_t n) { done(ec, n); });
        return;
    }
    auto message = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status), version);
    fill(*message);
    message->body() = std::move(reply.body);
    message->prepare_payload();
    // async_write refers to the message without copying it, so the handler holds the shared_ptr
    // until the write ends.
    http::async_write(_socket, *message, [message, done](boost::system::error_code ec, std::size_t n) { done(ec, n); });
}

// Deletes the published port on every road out of the body.
struct RuntimeKeyGuard {
    ~RuntimeKeyGuard() { platform::deleteHelperRuntime(); }
};

} // namespace

std::optional<std::string> run_service(const std::string &ownerSid, ShutdownSignal &shutdown,
                                       platform::ServiceStatusReporter &status, ServiceRuntime &runtime)
{
    auto &parts = runtime.parts();
    auto server = std::make_shared<HelperServer>(parts.io, parts.blocking, ownerSid);
    if (auto failure = server->bind())
        return "bind helper server: " + *failure;
    const auto port = server->port();
    if (const auto *failure = std::get_if<std::string>(&port))
        return "read helper server port: " + *failure;
    try {
        platform::publishHelperPort(std::get<std::uint16_t>(port));
    } catch (const platform::Error &error) {
        return "publish helper server port: " + osErrorText(error.code());
    }
    {
        // The socket already listens when its port is published, so an early client waits in the
        // backlog until start(). The guard withdraws the port after the drain and before the core
        // is stopped, and also when the status report fails.
        RuntimeKeyGuard guard;
        if (!status.report({4 /* running */, 1 /* stop */, 0, 0, 0}))
            return "report helper service running";
        server->start();
        shutdown.wait();
        status.report({3 /* stop pending */, 0, 1, 10000, 0});
        server->shutdown(CONNECTION_DRAIN_LIMIT);
    }
    auto &slot = managedCore();
    std::lock_guard lock(slot.mutex);
    // A failure here is only logged; the service still ends with success.
    if (auto failure = stop_managed_core(slot))
        push_log_line("Helper could not stop the managed Core on shutdown: " + failure->message);
    return std::nullopt;
}

} // namespace helper
