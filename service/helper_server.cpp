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

struct ServiceRuntime::Parts {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::thread_pool blocking{4};
    std::vector<std::thread> workers;
};

ServiceRuntime::ServiceRuntime(unsigned workers) : parts_(std::make_unique<Parts>())
{
    if (workers == 0)
        workers = std::max(2u, std::thread::hardware_concurrency());
    try {
        for (unsigned i = 0; i < workers; ++i)
            parts_->workers.emplace_back([io = &parts_->io] { io->run(); });
    } catch (...) {
        parts_->work.reset();
        parts_->io.stop();
        for (auto &worker : parts_->workers)
            worker.join();
        throw;
    }
}

ServiceRuntime::~ServiceRuntime()
{
    parts_->work.reset();
    parts_->io.stop();
    for (auto &worker : parts_->workers)
        worker.join();
    parts_->blocking.join();
}

namespace {

constexpr std::size_t HEAD_LIMIT = 16 * 1024;

platform::Ipv4Endpoint toEndpoint(const tcp::endpoint &endpoint)
{
    return {endpoint.address().to_v4().to_uint(), endpoint.port()};
}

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

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, std::shared_ptr<HelperServer> server, asio::thread_pool &blocking)
        : socket_(std::move(socket)), server_(std::move(server)), blocking_(blocking)
    {
    }
    ~Session();

    void start();
    // Ends the connection once the request in progress (if any) is answered.
    void finish()
    {
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            self->finishing_ = true;
            if (!self->inRequest_)
                self->close();
        });
    }
    void forceClose()
    {
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->close(); });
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
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    std::shared_ptr<HelperServer> server_;
    asio::thread_pool &blocking_;
    std::string buffer_;
    HttpRequestHead head_;
    bool inRequest_ = false;
    bool finishing_ = false;
    bool bodyLeftUnread_ = false;
};

class HelperServer : public std::enable_shared_from_this<HelperServer> {
public:
    HelperServer(asio::io_context &io, asio::thread_pool &blocking, std::string ownerSid)
        : io_(io), blocking_(blocking), acceptor_(asio::make_strand(io)), pause_(acceptor_.get_executor()),
          ownerSid_(std::move(ownerSid))
    {
    }

    // Opens the listener; the error's text on failure.
    std::optional<std::string> bind()
    {
        boost::system::error_code ec;
        acceptor_.open(tcp::v4(), ec);
        if (!ec)
            makeNotInheritable(acceptor_);
        if (!ec)
            acceptor_.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), ec);
        if (!ec)
            acceptor_.listen(128, ec);
        if (ec) {
            boost::system::error_code ignored;
            acceptor_.close(ignored);
            return ec.message();
        }
        return std::nullopt;
    }

    std::variant<std::uint16_t, std::string> port()
    {
        boost::system::error_code ec;
        const auto endpoint = acceptor_.local_endpoint(ec);
        if (ec)
            return ec.message();
        return endpoint.port();
    }

    void start()
    {
        asio::post(acceptor_.get_executor(), [self = shared_from_this()] { self->accept(); });
    }

    // Stops accepting, tells every connection to finish and waits for them up
    // to `limit`; the ones still open then are closed.
    void shutdown(std::chrono::steady_clock::duration limit)
    {
        std::promise<void> closed;
        asio::post(acceptor_.get_executor(), [this, &closed] {
            stopping_ = true;
            boost::system::error_code ignored;
            acceptor_.close(ignored);
            pause_.cancel();
            closed.set_value();
        });
        closed.get_future().wait();
        for (const auto &session : liveSessions())
            session->finish();
        std::unique_lock lock(mutex_);
        if (!drained_.wait_for(lock, limit, [this] { return sessions_.empty(); })) {
            lock.unlock();
            for (const auto &session : liveSessions())
                session->forceClose();
            lock.lock();
            drained_.wait_for(lock, std::chrono::seconds(2), [this] { return sessions_.empty(); });
        }
    }

    asio::thread_pool &blocking() { return blocking_; }

private:
    std::vector<std::shared_ptr<Session>> liveSessions();

    void accept()
    {
        if (stopping_)
            return;
        acceptor_.async_accept(asio::make_strand(io_), [this, self = shared_from_this()](boost::system::error_code ec,
                                                                                          tcp::socket socket) {
            if (stopping_)
                return;
            if (ec) {
                push_log_line("Helper could not accept a connection: " + ec.message());
                pause_.expires_after(std::chrono::seconds(1));
                pause_.async_wait([this, self](boost::system::error_code) { accept(); });
                return;
            }
            if (!check_peer_owner(socket, ownerSid_)) {
                if (!refusalNoticed_.exchange(true))
                    push_log_line("Helper refused a connection from an account other than its owner");
                boost::system::error_code ignored;
                socket.close(ignored);
            } else {
                auto session = std::make_shared<Session>(std::move(socket), self, blocking_);
                session->start();
            }
            accept();
        });
    }

    asio::io_context &io_;
    asio::thread_pool &blocking_;
    tcp::acceptor acceptor_;
    asio::steady_timer pause_;
    std::string ownerSid_;
    bool stopping_ = false; // touched on the acceptor's strand only
    std::mutex mutex_;
    std::condition_variable drained_;
    std::list<Session *> sessions_;
    std::list<std::weak_ptr<Session>> weakSessions_;

    friend class Session;
    void track(const std::shared_ptr<Session> &session)
    {
        std::lock_guard lock(mutex_);
        sessions_.push_back(session.get());
        weakSessions_.push_back(session);
    }
    void untrack(Session *session)
    {
        std::lock_guard lock(mutex_);
        sessions_.remove(session);
        weakSessions_.remove_if([](const std::weak_ptr<Session> &weak) { return weak.expired(); });
        if (sessions_.empty())
            drained_.notify_all();
    }

public:
    static std::atomic<bool> refusalNoticed_;
};

std::atomic<bool> HelperServer::refusalNoticed_{false};

std::vector<std::shared_ptr<Session>> HelperServer::liveSessions()
{
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Session>> live;
    for (const auto &weak : weakSessions_)
        if (auto session = weak.lock())
            live.push_back(std::move(session));
    return live;
}

Session::~Session()
{
    server_->untrack(this);
}

void Session::start()
{
    server_->track(shared_from_this());
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->readHead(); });
}

void Session::readHead()
{
    if (finishing_) {
        close();
        return;
    }
    asio::async_read_until(socket_, asio::dynamic_buffer(buffer_, HEAD_LIMIT), "\r\n\r\n",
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
    auto parsed = parseRequestHead(std::string_view(buffer_).substr(0, headSize));
    buffer_.erase(0, headSize);
    inRequest_ = true;
    if (!parsed) {
        head_ = HttpRequestHead{};
        auto reply = handle_rejection(Rejection::InvalidHeader);
        reply.close = true;
        send(std::move(reply));
        return;
    }
    head_ = std::move(*parsed);
    // A body this request does not read leaves the stream unframed.
    const bool declaresBody = head_.first("transfer-encoding") != nullptr ||
                              std::any_of(head_.headers.begin(), head_.headers.end(), [](const HttpHeader &header) {
                                  return equalsIgnoringCase(header.name, "content-length") && header.value != "0" &&
                                         header.value != "+0";
                              });
    bodyLeftUnread_ = declaresBody;
    auto decision = routeHead(head_);
    if (auto *reply = std::get_if<HttpReply>(&decision)) {
        send(std::move(*reply));
    } else if (auto *ping = std::get_if<PingWork>(&decision)) {
        runBlocking([digest = std::move(ping->coreSha256)] {
            try {
                return handle_ping(digest);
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
    const std::size_t have = std::min(buffer_.size(), request.length);
    auto body = std::make_shared<std::string>(buffer_.substr(0, have));
    buffer_.erase(0, have);
    body->resize(request.length);
    auto onBody = [self = shared_from_this(), body, request](boost::system::error_code ec, std::size_t) {
        if (ec) {
            self->bodyLeftUnread_ = true;
            self->send(handle_rejection(Rejection::Unhandled));
            return;
        }
        self->bodyLeftUnread_ = self->head_.first("transfer-encoding") != nullptr;
        auto decoded = routeBody(request.route, *body);
        if (auto *reply = std::get_if<HttpReply>(&decoded)) {
            self->send(std::move(*reply));
        } else if (auto *start = std::get_if<StartParams>(&decoded)) {
            boost::system::error_code e1, e2;
            const auto local = self->socket_.local_endpoint(e1);
            const auto remote = self->socket_.remote_endpoint(e2);
            PipeOwnerCheck check;
            if (!e1 && !e2 && local.address().is_v4() && remote.address().is_v4()) {
                check = [local = toEndpoint(local), remote = toEndpoint(remote)](const std::string &address) {
                    try {
                        const auto client = platform::findTcpClient(local, remote, true);
                        if (!client)
                            return false;
                        for (std::uint32_t server : platform::pipeServerProcessIds(address))
                            if (std::find(client->processIds.begin(), client->processIds.end(), server) !=
                                client->processIds.end())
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
    asio::async_read(socket_, asio::buffer(body->data() + have, request.length - have), std::move(onBody));
}

void Session::runBlocking(std::function<HttpReply()> work)
{
    // The work runs to its end even when the client goes away.
    asio::post(blocking_, [self = shared_from_this(), work = std::move(work)] {
        HttpReply reply = work();
        asio::post(self->socket_.get_executor(),
                   [self, reply = std::move(reply)]() mutable { self->send(std::move(reply)); });
    });
}

void Session::send(HttpReply reply)
{
    const bool keepOpen =
        !reply.close && !finishing_ && !bodyLeftUnread_ && head_.keepAlive() && socket_.is_open();
    const unsigned version = head_.versionMinor == 0 ? 10 : 11;
    auto done = [self = shared_from_this(), keepOpen](boost::system::error_code ec, std::size_t) {
        self->inRequest_ = false;
        if (ec || !keepOpen || self->finishing_) {
            self->close();
            return;
        }
        self->readHead();
    };
    auto fill = [&](auto &message) {
        for (const auto &[name, value] : reply.headers)
            message.set(name, value);
        if (version == 10 && keepOpen)
            message.set(http::field::connection, "keep-alive");
    };
    if (head_.method == "HEAD") {
        auto message = std::make_shared<http::response<http::empty_body>>(static_cast<http::status>(reply.status), version);
        fill(*message);
        message->set(http::field::content_length, std::to_string(reply.body.size()));
        http::async_write(socket_, *message, [message, done](boost::system::error_code ec, std::size_t n) { done(ec, n); });
        return;
    }
    auto message = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status), version);
    fill(*message);
    message->body() = std::move(reply.body);
    message->prepare_payload();
    http::async_write(socket_, *message, [message, done](boost::system::error_code ec, std::size_t n) { done(ec, n); });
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
    if (auto failure = stop_managed_core(slot))
        push_log_line("Helper could not stop the managed Core on shutdown: " + failure->message);
    return std::nullopt;
}

} // namespace helper
