#pragma once
// The one owner of the question whether a proxy core runs, was launched by
// the app and is connected to the app's pipe. Callers state an intent (start,
// restart, close) and get its result later; one worker brings the real
// situation in line with the latest intent, one step at a time, accepting on
// the pipe only the process that it launched.

#include "common/scheduling/completion.h"
#include "core/desktop/core_launchers.h"
#include "core/desktop/ipc_core_transport.h"
#include "enum/enum_support.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

VELNOR_ENUM(DesktopCorePhase, idle, starting, running, stopping, failed, closed);
VELNOR_ENUM(CoreLifecycleOutcome, applied, coalesced, superseded);

QString toString(DesktopCorePhase phase);
QString toString(CoreLifecycleOutcome outcome);

struct CoreLifecycleResult {
    CoreLifecycleOutcome outcome = CoreLifecycleOutcome::applied;
    bool operator==(const CoreLifecycleResult &other) const = default;
};

// One running core: its identifier, the lease of its process and the pipe
// connection that it made.
struct DesktopCoreSession {
    QString sessionId;
    std::shared_ptr<CoreProcessLease> lease;
    int64_t generation = 0;

    int64_t pid() const { return lease->pid(); }
    CoreProcessOwner owner() const { return lease->owner(); }
};

struct DesktopCoreIdle {};
struct DesktopCoreStarting {};
struct DesktopCoreRunning {
    DesktopCoreSession session;
};
struct DesktopCoreStopping {};
struct DesktopCoreFailed {};
struct DesktopCoreClosed {};

using DesktopCoreState = std::variant<DesktopCoreIdle, DesktopCoreStarting, DesktopCoreRunning, DesktopCoreStopping,
                                      DesktopCoreFailed, DesktopCoreClosed>;

DesktopCorePhase phaseOf(const DesktopCoreState &state);

// The error of every lifecycle operation.
class DesktopCoreFailure : public std::exception {
public:
    DesktopCoreFailure(QString code, DesktopCorePhase phase, int64_t revision);

    const QString &code() const noexcept { return _code; }
    DesktopCorePhase phase() const noexcept { return _phase; }
    int64_t revision() const noexcept { return _revision; }
    std::optional<QString> session;
    std::optional<CoreProcessOwner> owner;
    std::optional<int64_t> pid;
    std::optional<int64_t> generation;
    std::exception_ptr cause() const noexcept { return _cause; }
    void setCause(std::exception_ptr cause);

    // "DesktopCoreFailure(<code>, <phase>, revision: ..., session: ..., owner:
    // ..., pid: ..., generation: ..., cause: ...)", absent values as "null".
    QString text() const;
    const char *what() const noexcept override { return _what.c_str(); }

private:
    void refresh();

    QString _code;
    DesktopCorePhase _phase;
    int64_t _revision;
    std::exception_ptr _cause;
    std::string _what;
};

// Time limits of the lifecycle; tests shorten them.
struct DesktopCoreTimeouts {
    std::chrono::milliseconds open {10'000};    // opening the transport
    std::chrono::milliseconds connect {10'000}; // the launch and the core's connection together
    std::chrono::milliseconds stop {10'000};    // every stop of a process lease
};

using CoreTransportFactory = std::function<std::unique_ptr<IpcCoreTransport>()>;
using CoreSessionIdSource = std::function<QString()>;

class DesktopCoreLifecycle : public QObject {
    Q_OBJECT
public:
    // Calls the factory once for the first transport; opens and launches nothing.
    DesktopCoreLifecycle(std::shared_ptr<CoreLauncherResolver> resolver, CoreTransportFactory transportFactory,
                         DesktopCoreTimeouts timeouts = {}, CoreSessionIdSource sessionIds = {},
                         QObject *parent = nullptr);
    ~DesktopCoreLifecycle() override;

    QCoro::Task<CoreLifecycleResult> start();
    QCoro::Task<CoreLifecycleResult> restart();
    // The first call closes; every call gives the first call's result.
    QCoro::Task<CoreLifecycleResult> close();

    DesktopCoreTransportBinding *binding() const { return _binding.get(); }
    const DesktopCoreState &state() const { return _state; }
    const std::optional<DesktopCoreSession> &session() const { return _session; }
    int64_t revision() const { return _revisionCounter; }
    bool isClosing() const { return _closing; }
    // Whether a lease whose exit was not confirmed blocks the next start.
    bool hasUnconfirmedLease() const { return _unconfirmedLease != nullptr; }

Q_SIGNALS:
    // Every published state, until the close ends.
    void stateChanged(const DesktopCoreState &state);
    // Every loss of a running session, until the close ends.
    void failed(const DesktopCoreFailure &failure);

private:
    enum class Target { running, restarted, stopped, closed };
    enum class Achievement { runningExisting, runningFresh, idle, closed };
    struct Intent {
        int64_t revision = 0;
        Target target = Target::stopped;
    };
    struct Pending {
        Intent intent;
        std::shared_ptr<OneShot<CoreLifecycleResult>> completion;
    };
    struct SessionDisconnect;
    class ConnectionWaiter;
    struct StartAttempt;

    std::shared_ptr<OneShot<CoreLifecycleResult>> submit(Target target);
    void ensureWorker();
    static QCoro::Task<void> workerMain(QPointer<DesktopCoreLifecycle> self);
    QCoro::Task<void> runWorker();
    QCoro::Task<Achievement> reconcile(Intent intent);
    QCoro::Task<Achievement> startForIntent(Intent intent);
    QCoro::Task<bool> startSession(int64_t revision);
    QCoro::Task<bool> ensureTransportReady();
    QCoro::Task<std::optional<TransportConnected>> waitForConnectionWhileWanted(std::shared_ptr<ConnectionWaiter> waiter);
    QCoro::Task<void> releaseLease(std::shared_ptr<StartAttempt> attempt, int64_t revision);
    QCoro::Task<void> stopSession(DesktopCoreSession session, int64_t revision, bool forced);
    QCoro::Task<void> cleanObsoleteLease(std::shared_ptr<CoreProcessLease> lease, int64_t revision);
    QCoro::Task<void> stopUnconfirmedLease(std::shared_ptr<CoreProcessLease> lease, bool forced);
    static QCoro::Task<void> runCleanup(QPointer<DesktopCoreLifecycle> self, std::shared_ptr<CoreProcessLease> lease,
                                        std::shared_ptr<VoidCompletion> done);
    std::shared_ptr<SessionDisconnect> disconnectFor(const DesktopCoreSession &session);
    void clearSession(const DesktopCoreSession &session);
    void handleTransportEvent(const DesktopTransportEvent &event);
    void handleUnexpectedDisconnect(const DesktopCoreSession &session, std::exception_ptr cause, const QString &code);
    void completeCommands(const Intent &intent);
    void failCommands(int64_t revision, const DesktopCoreFailure &failure);
    void publish(DesktopCoreState state);
    bool wanted() const;
    DesktopCoreFailure failure(const QString &code, DesktopCorePhase phase, int64_t revision,
                               const DesktopCoreSession *session, const CoreProcessLease *lease = nullptr,
                               std::optional<int64_t> generation = std::nullopt, std::exception_ptr cause = nullptr) const;

    CoreTransportFactory _transportFactory;
    std::shared_ptr<CoreLauncherResolver> _resolver;
    DesktopCoreTimeouts _timeouts;
    CoreSessionIdSource _sessionIds;
    std::unique_ptr<DesktopCoreTransportBinding> _binding;
    std::deque<Pending> _pending;
    QMetaObject::Connection _transportSubscription;
    DesktopCoreState _state = DesktopCoreIdle {};
    std::optional<DesktopCoreSession> _session;
    std::shared_ptr<SessionDisconnect> _watchedDisconnect;
    bool _workerRunning = false;
    std::shared_ptr<VoidCompletion> _cleanup;
    std::shared_ptr<CoreProcessLease> _unconfirmedLease;
    std::shared_ptr<OneShot<CoreLifecycleResult>> _close;
    int64_t _revisionCounter = 0;
    Intent _latest;
    std::shared_ptr<VoidCompletion> _intentChanged;
    bool _closing = false;
    bool _streamsClosed = false;
};
