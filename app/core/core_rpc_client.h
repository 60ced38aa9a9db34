#pragma once
// Carries the app's method calls to the core over the pipe binding and brings
// the answers back: numbers requests, matches replies by identifier, enforces
// each call's time limit (a soft limit renewed by every reply the client
// reads, and a hard cap), reads spilled replies and hands the core's
// callbacks on.

#include "common/scheduling/clock.h"
#include "core/core_method.h"
#include "core/core_method_exception.h"
#include "common/scheduling/completion.h"
#include "core/desktop/ipc_core_transport.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Time limits of core calls; tests shorten them.
struct CoreRpcTimeouts {
    std::chrono::milliseconds defaultLimit {180'000};  // a call without its own limit
    std::chrono::milliseconds connectionWait {10'000}; // longest wait for a connected core
    std::chrono::milliseconds hardCapExtra {30'000};   // hard cap: min(3 x limit, limit + this)
    // The clock that the limits of waiting calls run on (the system clock
    // when none); tests step a ManualClock. It must outlive the calls.
    Clock *clock = nullptr;
};

// What a caller reads from a reply's result. A null result passes every type.
enum class CoreResultType { any, map, list, flag, text, number };

// The call limit for a core operation with its own limit of `timeoutMs`:
// twice that plus 5 seconds.
std::chrono::milliseconds coreGuardFor(int64_t timeoutMs);

class CoreRpcClient : public QObject {
    Q_OBJECT
public:
    // `spillDir` is the home folder's "responses" folder.
    CoreRpcClient(DesktopCoreTransportBinding *binding, QString spillDir, CoreRpcTimeouts timeouts = {},
                  QObject *parent = nullptr);
    ~CoreRpcClient() override;

    // Calls a method. Gives the result (null included), or none when the call
    // timed out; fails with CoreMethodException.
    QCoro::Task<std::optional<CoreJson>> invoke(CoreMethod method, CoreJson arguments = nullptr,
                                                std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                                CoreResultType type = CoreResultType::any);

    QCoro::Task<void> close();
    bool isClosed() const { return _closed; }

    // Receives the "arguments" of every "message" callback of the core
    // (by default: decoded into events for the event manager).
    void setCallbackHandler(std::function<void(const CoreJson &arguments)> handler)
    {
        _callbackHandler = std::move(handler);
    }

    size_t pendingCount() const { return _pending.size(); }
    const CoreRpcTimeouts &timeouts() const { return _timeouts; }

private:
    // A call's outcome: the reply's result, or no object when the call timed
    // out. Shared, so that a large result is never copied on its way back.
    using Outcome = std::shared_ptr<CoreJson>;
    using PendingReply = OneShot<Outcome>;

    struct Pending {
        std::shared_ptr<PendingReply> completion;
        CoreMethod method;
        // Once the request is sent: when the call started, its limit and hard
        // cap (milliseconds on _clock).
        bool awaitingReply = false;
        qint64 startedAt = 0;
        qint64 limit = 0;
        qint64 hardCap = 0;
    };

    // A request encoded and waiting to be written.
    struct Outgoing {
        std::shared_ptr<PendingReply> completion;
        CoreMethod method;
        QByteArray request;
        uint64_t id = 0;
    };

    // Sends a request: the first of a pass of the event loop at once, the
    // later ones of the same pass together at its end. Throws when the
    // request cannot be sent now.
    void enqueue(Outgoing outgoing);
    void flushOutbox();
    // Takes back a request of a call that has ended, if it still waits to be
    // written.
    void withdraw(uint64_t id);
    QCoro::Task<int> waitForConnection(std::shared_ptr<PendingReply> completion, std::chrono::milliseconds limit);
    void removePending(uint64_t id, const std::shared_ptr<PendingReply> &completion);
    void handleFrame(const QByteArray &frame);
    void handleReply(CoreJson &&value);
    void handleCallback(const CoreJson &value);
    void handleTransportEvent(const DesktopTransportEvent &event);
    void failAll(const CoreMethodException &error);
    static QCoro::Task<void> resolveSpill(QString spillDir, std::string path, CoreMethod method,
                                          std::shared_ptr<PendingReply> completion);
    void discardSpillFiles(const CoreJson &value);
    // When a waiting call times out: the earlier of its hard cap and its limit
    // counted from the later of its start and the last reply read.
    qint64 deadlineOf(const Pending &call) const;
    // Times out the calls whose deadline has passed and sets the one timer
    // for the next deadline.
    void sweepDeadlines();
    void scheduleSweep(qint64 deadline);

    DesktopCoreTransportBinding *_binding;
    QString _spillDir;
    CoreRpcTimeouts _timeouts;
    std::map<uint64_t, Pending> _pending;
    uint64_t _counter = 0;
    Clock &_clock;
    qint64 _lastReplyAt = 0;   // on _clock: construction or the last reply read
    std::unique_ptr<ClockTimer> _deadlineTimer; // the one timer for the limits of all waiting calls
    qint64 _sweepAt = -1;      // on _clock, while the timer runs
    QMetaObject::Connection _frames;
    QMetaObject::Connection _events;
    bool _closed = false;
    std::function<void(const CoreJson &)> _callbackHandler;
    std::vector<Outgoing> _outbox;
    bool _flushQueued = false;
};
