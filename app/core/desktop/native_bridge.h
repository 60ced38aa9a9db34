#pragma once
// The app's binding to its native library (the pipe server and the script
// evaluator). The library is loaded once, from the folder of the executable,
// and is then reached only through the numbered operations of its call table.

#include "core/desktop/transport_errors.h"
#include "enum/enum_support.h"

#include <QByteArray>
#include <QList>
#include <QLibrary>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

VELNOR_ENUM(IpcEventKind, connected, message, disconnected, failed);

QString toString(IpcEventKind kind);

// One event of a native pipe server.
struct IpcEvent {
    IpcEventKind kind = IpcEventKind::connected;
    std::optional<uint32_t> processId; // connected: the client's process, when known
    QByteArray data;                   // message: one whole message
    std::optional<QString> error;      // disconnected (with an error) and failed
    // The client the event is about: the server numbers its clients 1, 2, ...
    // (0 for failed).
    uint64_t connection = 0;

    bool operator==(const IpcEvent &other) const
    {
        return kind == other.kind && processId == other.processId && data.constData() == other.data.constData()
               && error == other.error && connection == other.connection;
    }
};

// One message for a pipe client, with a tag by which it can be withdrawn
// while it waits to be written (0: no tag).
struct IpcMessage {
    QByteArray data;
    uint64_t tag = 0;
};

// One pipe server inside the native library (or a stand-in in tests). Sends
// and drops name the client they mean by its connection number, so that
// nothing meant for a client that has gone reaches the next one.
class IpcServer : public QObject {
    Q_OBJECT
public:
    // Starts the delivery of the server's events through the signals below.
    virtual void listen() = 0;
    // Hands whole messages for the client of `connection` to the server, in
    // order. Gives how many it took: all, or the first ones when the rest
    // would overfill its queue of unwritten messages. Throws IpcClientGone
    // when that client is not the connected one, NativeError when the server
    // refuses otherwise.
    virtual qsizetype send(uint64_t connection, const QList<IpcMessage> &messages) = 0;
    // Withdraws the waiting messages with these tags that have not begun to
    // go out.
    virtual void withdraw(const QList<uint64_t> &tags) = 0;
    // Whether the client of `connection` is the connected one now.
    virtual bool isConnected(uint64_t connection) = 0;
    // Disconnects the client of `connection` if it is still connected.
    virtual void dropClient(uint64_t connection) = 0;
    // Stops the server.
    virtual QCoro::Task<void> close() = 0;

Q_SIGNALS:
    void event(const IpcEvent &event);
    void streamError(const QString &message);
    void streamDone();
};

class NativeBridge : public QObject {
    Q_OBJECT
public:
    static NativeBridge &instance();

    // Loads the library, checks that it was built for this binding and runs
    // its initialisation. Once per process; a second call fails with StateError.
    QCoro::Task<void> init();
    bool isInitialized() const { return _initialized; }

    // Creates a pipe server at the pipe path; fails with the library's error text.
    QCoro::Task<std::shared_ptr<IpcServer>> bindServer(const QString &pipeName);

    // Runs a profile script (which defines main(config)) over a configuration
    // in JSON text; gives the resulting configuration as JSON text.
    QCoro::Task<QString> evaluateScript(const QString &script, const QString &configuration);

    // Time limit of one script evaluation inside the library.
    void setScriptTimeLimit(std::chrono::milliseconds limit);

    // Reports of the library that wait for the event loop.
    size_t waitingReports();

    // Internals used by the server handles.
    struct Api;
    const Api &api() const;
    // A port's handler receives each report as its own buffer (it may keep it).
    int64_t openPort(std::function<void(QByteArray &&)> handler);
    void closePort(int64_t port);
    QCoro::Task<QByteArray> callAsync(int32_t op, const std::vector<uint8_t> &args);
    QByteArray callSync(int32_t op, const std::vector<uint8_t> &args);

private:
    NativeBridge();
    ~NativeBridge() override;
    void requireInitialized() const;
    void deliver(int64_t port, QByteArray &&data);
    void drainInbox();
    static void post(void *context, int64_t port, const uint8_t *data, int32_t length);

    QLibrary _library;
    std::unique_ptr<Api> _api;
    bool _initStarted = false;
    bool _initialized = false;
    int64_t _lastPort = 0;
    std::unordered_map<int64_t, std::function<void(QByteArray &&)>> _ports;

    // Reports of the library's threads wait here for the event loop; one
    // queued drain serves all reports that arrive before it runs.
    std::mutex _inboxMutex;
    std::deque<std::pair<int64_t, QByteArray>> _inbox;
    bool _drainQueued = false;
};
