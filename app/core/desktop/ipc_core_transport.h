#pragma once
// The app's end of the core pipe: a transport that owns one native pipe
// server, and the binding that gives the rest of core control one stable pair
// of streams (events and frames) over transports that come and go.
//
// A connected client is not trusted until its owner accepts it (acceptPeer,
// after checking that it is the launched core): until then its frames are
// held back, nothing can be sent to it and waitUntilConnected does not see
// it. A rejected client is dropped and whatever it sent is discarded. Sends
// and drops name the server's own number of the client they mean, so that the
// server turns them away once that client has gone, even when the app has not
// heard of it yet and another client has taken its place.

#include "common/scheduling/completion.h"
#include "core/desktop/native_bridge.h"
#include "enum/enum_support.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

VELNOR_ENUM(DesktopTransportState, idle, starting, ready, connected, failed, closed);

QString toString(DesktopTransportState state);

// The pipe server is bound.
struct TransportReady {};

// A client connected (not yet accepted).
struct TransportConnected {
    std::optional<int64_t> processId; // as the native library reported it
    int64_t generation = 0;           // 1 for the first connection of a transport
};

// The owner accepted the client of this connection as its core.
struct TransportAccepted {
    int64_t generation = 0;
};

// The client of a connection went away.
struct TransportDisconnected {
    int64_t generation = 0;
    std::exception_ptr error; // a StateError "IPC error: <text>" when the library gave a text
    bool accepted = false;    // whether the connection had been accepted
};

// The transport failed and is finished.
struct TransportFailed {
    std::exception_ptr error;
    QString message; // the error's text
};

using DesktopTransportEvent =
    std::variant<TransportReady, TransportConnected, TransportAccepted, TransportDisconnected, TransportFailed>;

// Creates a pipe server at a pipe path.
using IpcBindOperation = std::function<QCoro::Task<std::shared_ptr<IpcServer>>(const QString &pipeName)>;

// The default bind operation: a server of the native library.
QCoro::Task<std::shared_ptr<IpcServer>> bindIpcServer(const QString &pipeName);

class IpcCoreTransport : public QObject {
    Q_OBJECT
public:
    explicit IpcCoreTransport(QString pipeName, IpcBindOperation bind = bindIpcServer, QObject *parent = nullptr);
    ~IpcCoreTransport() override;

    const QString &pipeName() const { return _pipeName; }
    DesktopTransportState state() const { return _state; }
    const std::optional<TransportConnected> &connection() const { return _connection; }
    const std::optional<TransportFailed> &failure() const { return _failure; }
    bool isPeerAccepted() const { return _connection.has_value() && _accepted; }

    // Binds the pipe server; repeated calls share one operation.
    QCoro::Task<void> open();
    // Hands one whole message to the accepted client; throws StateError,
    // IpcClientGone (the client has gone), IpcSendQueueFull (too much waits
    // for a client that does not read) or NativeError.
    void send(const QByteArray &message, uint64_t tag = 0);
    // Hands several messages at once, in order; gives how many the server
    // took (the first ones; the rest would overfill its queue). Throws as send.
    qsizetype sendAll(const QList<IpcMessage> &messages);
    // Withdraws messages with these tags that still wait to be written.
    void withdraw(const QList<uint64_t> &tags);
    // The current accepted connection, or the next one within `limit`
    // (TimeoutError); fails with the transport's failure.
    QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds limit);
    // Accepts the client of the current connection; false when `generation`
    // is not the current, unaccepted connection, or its client has already
    // left the server.
    bool acceptPeer(int64_t generation);
    // Drops the client of the current connection and discards what it sent.
    void rejectPeer(int64_t generation);
    // Closes the transport; repeated calls share one operation.
    QCoro::Task<void> close();

Q_SIGNALS:
    void event(const DesktopTransportEvent &event);
    void frame(const QByteArray &frame);

private:
    static QCoro::Task<void> runOpen(QPointer<IpcCoreTransport> self, std::shared_ptr<VoidCompletion> done);
    static QCoro::Task<void> runClose(QPointer<IpcCoreTransport> self, std::shared_ptr<IpcServer> server,
                                      std::shared_ptr<VoidCompletion> done);
    void handleEvent(const IpcEvent &event);
    // Throws unless messages may go to the current client.
    void requireAcceptedPeer() const;
    void connectPeer(std::optional<uint32_t> processId, uint64_t client);
    void disconnectPeer(const std::optional<QString> &error);
    void fail(std::exception_ptr error);
    void handleDone();
    void settleConnectionWaiters();

    QString _pipeName;
    IpcBindOperation _bind;
    std::shared_ptr<IpcServer> _server;
    std::shared_ptr<VoidCompletion> _open;
    std::shared_ptr<VoidCompletion> _close;
    DesktopTransportState _state = DesktopTransportState::idle;
    std::optional<TransportConnected> _connection;
    std::optional<TransportFailed> _failure;
    int64_t _generation = 0;
    uint64_t _client = 0; // the server's number of the current connection's client
    bool _accepted = false;
    bool _rejected = false;
    std::vector<QByteArray> _held;
    qsizetype _heldBytes = 0;
    std::shared_ptr<OneShot<TransportConnected>> _connectionWaiters;
};

class DesktopCoreTransportBinding : public QObject {
    Q_OBJECT
public:
    explicit DesktopCoreTransportBinding(std::unique_ptr<IpcCoreTransport> first, QObject *parent = nullptr);
    ~DesktopCoreTransportBinding() override;

    IpcCoreTransport *transport() const { return _transport.get(); }
    DesktopTransportState state() const { return _transport->state(); }
    bool isClosed() const { return _close != nullptr; }

    QCoro::Task<void> open() { return _transport->open(); }
    void send(const QByteArray &message, uint64_t tag = 0) { _transport->send(message, tag); }
    qsizetype sendAll(const QList<IpcMessage> &messages) { return _transport->sendAll(messages); }
    void withdraw(const QList<uint64_t> &tags) { _transport->withdraw(tags); }
    bool acceptPeer(int64_t generation) { return _transport->acceptPeer(generation); }
    void rejectPeer(int64_t generation) { _transport->rejectPeer(generation); }
    // The accepted connection of the current transport, or the next accepted
    // connection of whichever transport is current then, within `limit`.
    QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::milliseconds limit);
    // Puts a new transport behind the streams and closes the old one.
    QCoro::Task<void> replace(std::unique_ptr<IpcCoreTransport> transport);
    QCoro::Task<void> close();

Q_SIGNALS:
    void event(const DesktopTransportEvent &event);
    void frame(const QByteArray &frame);

private:
    static QCoro::Task<void> runClose(QPointer<DesktopCoreTransportBinding> self, std::shared_ptr<VoidCompletion> done);
    void bindTransport();
    void unbindTransport();
    void forward(const DesktopTransportEvent &event);

    std::unique_ptr<IpcCoreTransport> _transport;
    QMetaObject::Connection _eventForward;
    QMetaObject::Connection _frameForward;
    std::shared_ptr<VoidCompletion> _close;
    std::shared_ptr<OneShot<TransportConnected>> _connectionWaiters;
};
