/*
 * Runs one pipe server per transport and turns its reports into transport events and frames. A
 * transport goes from idle through starting to ready, then between ready and connected as clients
 * come and go, until it fails or is closed. What a client sends is held until acceptPeer, then
 * emitted in order of arrival; later frames pass straight through. The binding repeats the signals
 * of whichever transport it owns and keeps its own waiters across a replacement. Listeners may
 * close or delete the object that is emitting, which is why state is set before an event goes out
 * and several steps test a QPointer after it.
 */
#include "core/desktop/ipc_core_transport.h"

#include "common/print.h"

#include <QPointer>

namespace {

// What an unaccepted client may send before it is accepted or rejected.
constexpr size_t kMaxHeldFrames = 256;
// Both limits hold at once: the 257th frame is refused however small, and so is a frame that would
// take the total past 16777216 bytes, while one that reaches that total exactly is still held.
constexpr qsizetype kMaxHeldBytes = 16 * 1024 * 1024;

// An exception_ptr can only be read by throwing it again, so the text is fetched through a local
// catch. A null pointer gives an empty string.
QString errorText(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return {};
}

} // namespace

QString toString(DesktopTransportState state)
{
    return QString::fromStdString(enumText(state));
}

QCoro::Task<std::shared_ptr<IpcServer>> bindIpcServer(const QString &pipeName)
{
    co_return co_await NativeBridge::instance().bindServer(pipeName);
}

// An empty bind operation falls back on bindIpcServer, so _bind can be called without a test.
IpcCoreTransport::IpcCoreTransport(QString pipeName, IpcBindOperation bind, QObject *parent)
    : QObject(parent), _pipeName(std::move(pipeName)), _bind(bind ? std::move(bind) : IpcBindOperation(bindIpcServer))
{
}

// The server is shared, and runOpen or runClose may still hold it, so its signals are cut off
// here. Nothing waits for the server to shut down; that takes close().
IpcCoreTransport::~IpcCoreTransport()
{
    if (_server)
        _server->disconnect(this);
}

QCoro::Task<void> IpcCoreTransport::open()
{
    if (_state == DesktopTransportState::closed)
        throw StateError("IPC transport is closed");
    // A failure is final: each later open() throws the stored error instead of binding again.
    if (_failure)
        std::rethrow_exception(_failure->error);
    // _open is set before runOpen starts, because runOpen runs at once up to its first suspension
    // and may emit events whose listeners call open() again.
    if (!_open) {
        _open = VoidCompletion::create();
        runOpen(QPointer<IpcCoreTransport>(this), _open);
    }
    // The local copy keeps the completion alive while this coroutine is suspended, even if the
    // transport is deleted meanwhile.
    auto open = _open;
    co_await open->wait();
}

// Static, with a guarded pointer, because binding can outlast the transport. The outcome goes to
// `done`, which all callers of open() wait on.
QCoro::Task<void> IpcCoreTransport::runOpen(QPointer<IpcCoreTransport> self, std::shared_ptr<VoidCompletion> done)
{
    std::shared_ptr<IpcServer> server;
    try {
        self->_state = DesktopTransportState::starting;
        // The operation and the name are copied into this coroutine's frame: bind takes the name
        // by reference and may still be suspended when the transport and its members are gone.
        auto bind = self->_bind;
        const QString name = self->_pipeName;
        server = co_await bind(name);
        // While bind was suspended, close() found no server to shut down, so a server that arrives
        // late has to be closed here or its pipe would stay bound. The throw then ends open() with
        // an error.
        if (!self || self->_state == DesktopTransportState::closed) {
            co_await server->close();
            throw StateError("IPC transport is closed");
        }
        self->_server = server;
        self->_state = DesktopTransportState::ready;
        CommonPrint::log("IPC Ready");
        Q_EMIT self->event(TransportReady {});
        if (!self)
            co_return;
        IpcCoreTransport *transport = self.data();
        connect(server.get(), &IpcServer::event, transport, &IpcCoreTransport::handleEvent);
        // The transport is the context object of this connection, so Qt removes the lambda
        // together with it and the raw pointer is not used afterwards.
        connect(server.get(), &IpcServer::streamError, transport, [transport](const QString &message) {
            transport->fail(std::make_exception_ptr(NativeError(message.toStdString())));
        });
        connect(server.get(), &IpcServer::streamDone, transport, &IpcCoreTransport::handleDone);
        // Listening starts after all three signals are connected; a report emitted earlier would
        // be lost.
        server->listen();
        done->complete({});
    } catch (...) {
        const auto error = std::current_exception();
        // The transport is marked failed before open() is settled, so its callers find the final
        // state. `done` belongs to this frame and stays valid even if a listener deletes the
        // transport.
        if (self)
            self->fail(error);
        done->fail(error);
    }
}

void IpcCoreTransport::handleEvent(const IpcEvent &event)
{
    if (_state == DesktopTransportState::failed || _state == DesktopTransportState::closed)
        return;
    switch (event.kind) {
    case IpcEventKind::connected:
        connectPeer(event.processId, event.connection);
        break;
    case IpcEventKind::message:
        // Drops what a rejected client still sends, and late messages of a client that is no
        // longer the current one.
        if (!_connection || _rejected || event.connection != _client)
            break;
        if (_accepted) {
            Q_EMIT frame(event.data);
        } else if (_held.size() < kMaxHeldFrames && _heldBytes + event.data.size() <= kMaxHeldBytes) {
            _held.push_back(event.data);
            _heldBytes += event.data.size();
        } else {
            CommonPrint::log("IPC peer sent too much before it was accepted; dropping it");
            rejectPeer(_connection->generation);
        }
        break;
    case IpcEventKind::disconnected:
        // A late end of an earlier client must not end its successor: if client 5 has replaced
        // client 4, the report for 4 is ignored.
        if (event.connection == _client)
            disconnectPeer(event.error);
        break;
    case IpcEventKind::failed:
        // Unlike a disconnect, which ends one connection and leaves the server ready for the next,
        // this finishes the whole transport.
        fail(std::make_exception_ptr(StateError(QStringLiteral("IPC error: ") + event.error.value_or(QString()))));
        break;
    }
}

void IpcCoreTransport::connectPeer(std::optional<uint32_t> processId, uint64_t client)
{
    // The server has one client at a time: a new client means that the one
    // before it has gone, even if its end was not reported. Its end is
    // published first, so that whoever watches that connection learns of it.
    if (_connection) {
        QPointer<IpcCoreTransport> self(this);
        disconnectPeer(std::nullopt);
        // disconnectPeer leaves the state at ready, so another state here means that a listener
        // closed the transport or it failed; the new client is then not taken on.
        if (!self || _state != DesktopTransportState::ready)
            return;
    }
    CommonPrint::log(processId ? QStringLiteral("IPC Connected: ") + QString::number(*processId)
                               : QStringLiteral("IPC Connected"));
    // The generation is the transport's own count, and the owner hands it back to acceptPeer and
    // rejectPeer. A late decision about connection 1 therefore does nothing once connection 2 is
    // current.
    ++_generation;
    _connection = TransportConnected {processId ? std::optional<int64_t>(*processId) : std::nullopt, _generation};
    _client = client;
    _accepted = false;
    _rejected = false;
    _held.clear();
    _heldBytes = 0;
    _state = DesktopTransportState::connected;
    // Emitted last, since a listener may accept or reject the peer from inside it and both rely on
    // the fields set above.
    Q_EMIT event(*_connection);
}

bool IpcCoreTransport::acceptPeer(int64_t generation)
{
    if (!_connection || _connection->generation != generation || _accepted || _rejected)
        return false;
    // The server may have seen this client leave (and another come) before
    // the app hears of it.
    try {
        if (!_server->isConnected(_client))
            return false;
    } catch (const std::exception &error) {
        CommonPrint::log(QStringLiteral("IPC error: ") + QString::fromUtf8(error.what()));
        return false;
    }
    // Set before the event, so that a listener of TransportAccepted can already send.
    _accepted = true;
    Q_EMIT event(TransportAccepted {generation});
    QPointer<IpcCoreTransport> self(this);
    // The frames move into a local list, because a listener may cause _held to be cleared while
    // the loop is still running.
    auto held = std::move(_held);
    _held.clear();
    _heldBytes = 0;
    for (const QByteArray &data : held) {
        // A listener may have deleted the transport or ended the connection. The remaining frames
        // are then dropped, but the result stays true because the peer was accepted.
        if (!self || !_connection || _connection->generation != generation)
            return true;
        Q_EMIT frame(data);
    }
    if (self)
        settleConnectionWaiters();
    return true;
}

// The connection stays set after a rejection until the server reports the client's end or another
// client connects; only then does disconnectPeer publish TransportDisconnected.
void IpcCoreTransport::rejectPeer(int64_t generation)
{
    if (!_connection || _connection->generation != generation || _rejected)
        return;
    _rejected = true;
    _accepted = false;
    _held.clear();
    _heldBytes = 0;
    CommonPrint::log(QStringLiteral("IPC peer rejected: connection ") + QString::number(generation));
    if (_server) {
        try {
            _server->dropClient(_client);
        } catch (const std::exception &error) {
            CommonPrint::log(QStringLiteral("IPC error: ") + QString::fromUtf8(error.what()));
        }
    }
}

void IpcCoreTransport::disconnectPeer(const std::optional<QString> &error)
{
    if (!_connection)
        return;
    CommonPrint::log(error ? QStringLiteral("IPC Disconnected: ") + *error : QStringLiteral("IPC Disconnected"));
    // The event is filled in before the reset below, which clears the generation and the accepted
    // flag it reports.
    TransportDisconnected disconnected;
    disconnected.generation = _connection->generation;
    disconnected.accepted = _accepted;
    if (error)
        disconnected.error = std::make_exception_ptr(StateError(QStringLiteral("IPC error: ") + *error));
    _connection.reset();
    _accepted = false;
    _rejected = false;
    _held.clear();
    _heldBytes = 0;
    _state = DesktopTransportState::ready;
    Q_EMIT event(disconnected);
}

// The first failure wins, and a closed transport reports none. The server is not closed here; that
// is left to close(). A connection that was open gets no TransportDisconnected, so listeners must
// take TransportFailed as its end too.
void IpcCoreTransport::fail(std::exception_ptr error)
{
    if (_state == DesktopTransportState::failed || _state == DesktopTransportState::closed)
        return;
    const QString text = errorText(error);
    CommonPrint::log(QStringLiteral("IPC error: ") + text);
    _failure = TransportFailed {error, text};
    _connection.reset();
    _accepted = false;
    _held.clear();
    _heldBytes = 0;
    _state = DesktopTransportState::failed;
    QPointer<IpcCoreTransport> self(this);
    Q_EMIT event(*_failure);
    if (self)
        settleConnectionWaiters();
}

// close() sets the closed state before it stops the server, so the end of the stream counts as a
// failure only when nobody asked for it.
void IpcCoreTransport::handleDone()
{
    if (_state == DesktopTransportState::failed || _state == DesktopTransportState::closed)
        return;
    fail(std::make_exception_ptr(StateError("IPC server stopped unexpectedly")));
}

void IpcCoreTransport::settleConnectionWaiters()
{
    if (!_connectionWaiters)
        return;
    // The waiters are taken out of the member first, so that a wait begun while they are being
    // settled gets a fresh completion. If there is no outcome yet, they are put back below.
    auto waiters = std::move(_connectionWaiters);
    _connectionWaiters.reset();
    if (_state == DesktopTransportState::closed)
        waiters->fail(std::make_exception_ptr(StateError("IPC transport is closed")));
    else if (_failure)
        waiters->fail(_failure->error);
    else if (isPeerAccepted())
        waiters->complete(*_connection);
    else
        _connectionWaiters = std::move(waiters);
}

void IpcCoreTransport::send(const QByteArray &message, uint64_t tag)
{
    // With a single message the count is 0 or 1, and 0 means that the queue had no room.
    if (sendAll({IpcMessage {message, tag}}) == 0)
        throw IpcSendQueueFull("too much waits to be written to the IPC peer");
}

qsizetype IpcCoreTransport::sendAll(const QList<IpcMessage> &messages)
{
    requireAcceptedPeer();
    return _server->send(_client, messages);
}

// Does nothing, instead of throwing, before a server is bound and after close().
void IpcCoreTransport::withdraw(const QList<uint64_t> &tags)
{
    if (_server && _state != DesktopTransportState::closed)
        _server->withdraw(tags);
}

// After a failure the connection has been reset, so a send then reports an unaccepted peer, or a
// transport that is not open if binding itself failed.
void IpcCoreTransport::requireAcceptedPeer() const
{
    if (_state == DesktopTransportState::closed)
        throw StateError("IPC transport is closed");
    if (!_server)
        throw StateError("IPC transport is not open");
    if (!isPeerAccepted())
        throw StateError("IPC peer is not accepted");
}

QCoro::Task<TransportConnected> IpcCoreTransport::waitUntilConnected(std::chrono::milliseconds limit)
{
    if (isPeerAccepted())
        co_return *_connection;
    if (_failure)
        std::rethrow_exception(_failure->error);
    if (_state == DesktopTransportState::closed)
        throw StateError("IPC transport is closed");
    // All callers share one completion but each brings its own limit; one that times out leaves
    // the completion in place for the others.
    if (!_connectionWaiters)
        _connectionWaiters = OneShot<TransportConnected>::create();
    auto waiters = _connectionWaiters;
    auto connected = co_await waiters->wait(limit);
    if (!connected)
        throw TimeoutError("IPC connection wait timed out");
    co_return *connected;
}

QCoro::Task<void> IpcCoreTransport::close()
{
    if (!_close) {
        _close = VoidCompletion::create();
        // The state changes before the waiters are settled, so they fail with the closed error,
        // and before the server stops, so its last reports are ignored. No event is emitted for a
        // close.
        _state = DesktopTransportState::closed;
        _connection.reset();
        _accepted = false;
        _held.clear();
        _heldBytes = 0;
        settleConnectionWaiters();
        // The server is handed over as a shared pointer, so the shutdown goes on even if the
        // transport is deleted. It is null when nothing was bound yet, and the close then
        // completes at once.
        runClose(QPointer<IpcCoreTransport>(this), _server, _close);
    }
    auto close = _close;
    co_await close->wait();
}

QCoro::Task<void> IpcCoreTransport::runClose(QPointer<IpcCoreTransport> self, std::shared_ptr<IpcServer> server,
                                             std::shared_ptr<VoidCompletion> done)
{
    std::exception_ptr error;
    if (server) {
        try {
            co_await server->close();
        } catch (...) {
            error = std::current_exception();
        }
        if (self)
            server->disconnect(self.data());
    }
    if (error)
        done->fail(error);
    else
        done->complete({});
}

// ---------------------------------------------------------------------------

DesktopCoreTransportBinding::DesktopCoreTransportBinding(std::unique_ptr<IpcCoreTransport> first, QObject *parent)
    : QObject(parent), _transport(std::move(first))
{
    bindTransport();
}

DesktopCoreTransportBinding::~DesktopCoreTransportBinding()
{
    unbindTransport();
}

void DesktopCoreTransportBinding::bindTransport()
{
    _eventForward = connect(_transport.get(), &IpcCoreTransport::event, this, &DesktopCoreTransportBinding::forward);
    _frameForward = connect(_transport.get(), &IpcCoreTransport::frame, this, &DesktopCoreTransportBinding::frame);
}

// Only the two stored forwards are cut; connections that others made to the transport stay.
void DesktopCoreTransportBinding::unbindTransport()
{
    disconnect(_eventForward);
    disconnect(_frameForward);
}

void DesktopCoreTransportBinding::forward(const DesktopTransportEvent &event)
{
    QPointer<DesktopCoreTransportBinding> self(this);
    Q_EMIT this->event(event);
    if (!self || !_connectionWaiters)
        return;
    // Listeners run first and may have dropped the peer or replaced the transport, so the waiters
    // complete only if the current transport still has an accepted peer.
    if (std::holds_alternative<TransportAccepted>(event) && _transport->isPeerAccepted()) {
        auto waiters = std::move(_connectionWaiters);
        _connectionWaiters.reset();
        waiters->complete(*_transport->connection());
    } else if (const auto *failed = std::get_if<TransportFailed>(&event)) {
        auto waiters = std::move(_connectionWaiters);
        _connectionWaiters.reset();
        waiters->fail(failed->error);
    }
}

QCoro::Task<TransportConnected> DesktopCoreTransportBinding::waitUntilConnected(std::chrono::milliseconds limit)
{
    if (_close)
        throw StateError("IPC transport binding is closed");
    if (_transport->isPeerAccepted())
        co_return *_transport->connection();
    if (_transport->failure())
        std::rethrow_exception(_transport->failure()->error);
    // The waiters belong to the binding and not to the transport, so replacing a transport with no
    // accepted peer leaves them waiting for the next one.
    if (!_connectionWaiters)
        _connectionWaiters = OneShot<TransportConnected>::create();
    auto waiters = _connectionWaiters;
    auto connected = co_await waiters->wait(limit);
    if (!connected)
        throw TimeoutError("IPC connection wait timed out");
    co_return *connected;
}

QCoro::Task<void> DesktopCoreTransportBinding::replace(std::unique_ptr<IpcCoreTransport> transport)
{
    if (_close)
        throw StateError("IPC transport binding is closed");
    QPointer<DesktopCoreTransportBinding> self(this);
    // Only an accepted connection carried anything that must learn of its end.
    if (_transport->isPeerAccepted()) {
        const StateError replaced("Connected IPC transport was replaced");
        forward(TransportFailed {std::make_exception_ptr(replaced), QString::fromUtf8(replaced.what())});
        if (!self)
            co_return;
    }
    // The old transport is cut off before it closes, and the new one is bound before the first
    // suspension, so listeners never see signals of both.
    unbindTransport();
    std::unique_ptr<IpcCoreTransport> old = std::move(_transport);
    _transport = std::move(transport);
    bindTransport();
    std::exception_ptr error;
    try {
        co_await old->close();
    } catch (...) {
        // The error is kept until the old transport has been handed over for deletion.
        error = std::current_exception();
    }
    // Deletion waits for the event loop, because this code may be running beneath a signal of the
    // old transport.
    old.release()->deleteLater();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<void> DesktopCoreTransportBinding::close()
{
    if (!_close) {
        _close = VoidCompletion::create();
        runClose(QPointer<DesktopCoreTransportBinding>(this), _close);
    }
    auto close = _close;
    co_await close->wait();
}

QCoro::Task<void> DesktopCoreTransportBinding::runClose(QPointer<DesktopCoreTransportBinding> self,
                                                        std::shared_ptr<VoidCompletion> done)
{
    // No event is forwarded from here on, so the waiters have to be failed by hand below. `self`
    // needs no test, as this part runs inside close() before any suspension.
    self->unbindTransport();
    if (self->_connectionWaiters) {
        auto waiters = std::move(self->_connectionWaiters);
        self->_connectionWaiters.reset();
        waiters->fail(std::make_exception_ptr(StateError("IPC transport binding is closed")));
    }
    std::exception_ptr error;
    try {
        co_await self->_transport->close();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        done->fail(error);
    else
        done->complete({});
}
