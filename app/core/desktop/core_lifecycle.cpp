/*
 * Runs the core session by session for start, restart and close commands. Each accepted command
 * gets the next revision number and becomes the latest intent; one worker coroutine works towards
 * that intent and settles the commands up to it once the result satisfies it. A start readies the
 * pipe transport, launches the core and accepts its connection by process id. The waits for the
 * pipe and the connection race against a new intent, so a close can cut a start short. A lease
 * whose process may still run is kept, and is stopped before another launch.
 */
#include "core/desktop/core_lifecycle.h"

#include "common/print.h"
#include "core/desktop/core_connection_match.h"
#include "core/desktop/core_session_id.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

QString errorText(const std::exception_ptr &error)
{
    return error ? QString::fromStdString(compactError(error)) : QStringLiteral("null");
}

// The type inside an exception_ptr shows only by rethrowing it. The pointer must not be null,
// which std::rethrow_exception does not allow; both callers check that first.
bool isFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DesktopCoreFailure &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Waits until `a` or `b` settles, or `limit` passes: 0 for `a`, 1 for `b`, -1
// for the limit.
template <typename A, typename B>
QCoro::Task<int> firstSettled(std::shared_ptr<OneShot<A>> a, std::shared_ptr<OneShot<B>> b,
                              std::optional<milliseconds> limit = std::nullopt)
{
    // The race has a completion of its own, so neither `a` nor `b` is settled by it and both can
    // be raced again.
    auto gate = OneShot<int>::create();
    const int tokenA = a->onSettled([gate] { gate->complete(0); });
    const int tokenB = b->onSettled([gate] { gate->complete(1); });
    auto waited = co_await gate->wait(limit);
    // The callbacks come off because `a` and `b` may outlive the race:
    // waitForConnectionWhileWanted races the same result again after each new intent, and would
    // otherwise leave one more callback on it every time.
    a->removeCallback(tokenA);
    b->removeCallback(tokenB);
    co_return waited ? *waited : -1;
}

// Runs a task to its end and settles a completion with its outcome.
QCoro::Task<void> settleWith(QCoro::Task<void> task, std::shared_ptr<VoidCompletion> done)
{
    // This turns a task into something that firstSettled can race. The caller drops the returned
    // task; a QCoro task starts at once and runs on without its handle, so the outcome still
    // reaches `done`.
    try {
        co_await std::move(task);
    } catch (...) {
        done->fail(std::current_exception());
        co_return;
    }
    done->complete({});
}

// Stops a lease: its result, or the error of the stop.
QCoro::Task<std::pair<std::optional<CoreProcessStopResult>, std::exception_ptr>>
stopLease(std::shared_ptr<CoreProcessLease> lease, milliseconds limit)
{
    // Exactly one half of the pair is set. The error travels as a value because a catch handler
    // may not contain co_await, and the callers have more to do after a failed stop.
    try {
        auto stopping = lease->stop(limit);
        const CoreProcessStopResult result = co_await std::move(stopping);
        co_return std::pair {std::optional(result), std::exception_ptr()};
    } catch (...) {
        co_return std::pair {std::optional<CoreProcessStopResult>(), std::current_exception()};
    }
}

// Settles after one turn of the event loop.
std::shared_ptr<VoidCompletion> nextTurn()
{
    auto turn = VoidCompletion::create();
    // A zero timer fires from the event loop, so events that are already waiting there get a
    // chance to be handled before this settles.
    QTimer::singleShot(0, [turn] { turn->complete({}); });
    return turn;
}

} // namespace

QString toString(DesktopCorePhase phase)
{
    return QString::fromStdString(enumText(phase));
}

QString toString(CoreLifecycleOutcome outcome)
{
    return QString::fromStdString(enumText(outcome));
}

DesktopCorePhase phaseOf(const DesktopCoreState &state)
{
    // The cast holds only while the phases are declared in the same order as the alternatives of
    // the state variant; a state added to one needs the same place in the other.
    return static_cast<DesktopCorePhase>(state.index());
}

DesktopCoreFailure::DesktopCoreFailure(QString code, DesktopCorePhase phase, int64_t revision)
    : _code(std::move(code)), _phase(phase), _revision(revision)
{
    refresh();
}

void DesktopCoreFailure::setCause(std::exception_ptr cause)
{
    _cause = std::move(cause);
    refresh();
}

QString DesktopCoreFailure::text() const
{
    // Works for whatever tests as a bool and can be dereferenced; an empty value reads "null", so
    // the text keeps all its fields.
    const auto orNull = [](const auto &value, auto format) { return value ? format(*value) : QStringLiteral("null"); };
    const auto number = [](int64_t n) { return QString::number(n); };
    // All eight values go in through one arg call, which replaces the markers in a single pass: a
    // "%1" inside a cause's text stays as it is.
    return QStringLiteral("DesktopCoreFailure(%1, %2, revision: %3, session: %4, owner: %5, pid: %6, generation: %7, cause: %8)")
        .arg(_code, toString(_phase), QString::number(_revision),
             orNull(session, [](const QString &s) { return s; }),
             orNull(owner, [](CoreProcessOwner o) { return toString(o); }), orNull(pid, number),
             orNull(generation, number), errorText(_cause));
}

void DesktopCoreFailure::refresh()
{
    // The text is a snapshot. The constructor and setCause renew it, but writing `session`,
    // `owner`, `pid` or `generation` does not, so those have to be set before the cause.
    _what = text().toStdString();
}

// ---------------------------------------------------------------------------

// Whether the pipe connection of one session has ended.
struct DesktopCoreLifecycle::SessionDisconnect {
    QString sessionId;
    int64_t generation = 0;
    // Settled at most for this session's own connection; stopSession reads it to learn whether the
    // pipe has let go of the old core.
    std::shared_ptr<VoidCompletion> ended = VoidCompletion::create();

    void record(int64_t disconnected)
    {
        // Generations tell connections apart: with a session on generation 4, a late end of
        // connection 3 changes nothing here.
        if (disconnected == generation)
            ended->complete({});
    }
    bool isCompleted() const { return ended->isCompleted(); }
};

// Waits for the core's pipe connection: listens from its creation, so no
// connection is missed, and its time limit runs from then on, so the launch
// and the connection together have to fit in it. The connection it settles on
// is the one of the launched process (`expect`); a client of another process
// that came and went meanwhile is forgotten, while the launched process's own
// client gone before it was known ends the wait. A client of another process
// that stays holds the pipe's only place: it is refused as soon as the
// launched process is known, and the wait goes on for the core. When the time
// runs out, a client still connected (the launched process was not known
// yet), or else the last one refused, settles it, so that its owner refuses it
// by name.
class DesktopCoreLifecycle::ConnectionWaiter {
public:
    ConnectionWaiter(DesktopCoreTransportBinding *binding, milliseconds limit)
        : result(OneShot<TransportConnected>::create()), _match(std::make_shared<CoreConnectionMatch>()),
          _refused(std::make_shared<std::optional<CorePipeClient>>()), _binding(binding)
    {
        // The handlers capture these shared pieces and not the waiter, so a handler under way
        // keeps its state even when settling the result leads to the waiter's end.
        auto settled = result;
        auto match = _match;
        auto refused = _refused;
        QPointer<DesktopCoreTransportBinding> owner(binding);
        _events = QObject::connect(binding, &DesktopCoreTransportBinding::event, binding,
                                   [settled, match, refused, owner](const DesktopTransportEvent &event) {
                                       if (const auto *connected = std::get_if<TransportConnected>(&event)) {
                                           // Until `expect` gives the process id this is false for
                                           // every client, and refuseStranger finds no stranger
                                           // either: an early client is just remembered as the
                                           // current one.
                                           if (match->connected({connected->processId, connected->generation}))
                                               settled->complete(*connected);
                                           else if (owner)
                                               refuseStranger(*match, *refused, owner->transport());
                                       } else if (const auto *left = std::get_if<TransportDisconnected>(&event)) {
                                           match->disconnected(left->generation);
                                       } else if (const auto *failed = std::get_if<TransportFailed>(&event)) {
                                           settled->fail(failed->error);
                                       }
                                   });
        // Without this, a binding destroyed during the wait would leave the result open until the
        // timer ran out.
        _ended = QObject::connect(binding, &QObject::destroyed, [settled] {
            settled->fail(std::make_exception_ptr(StateError("Core transport closed before connection")));
        });
        _timer.setSingleShot(true);
        // This is the one path that can settle on a client of another process, which is why
        // startSession compares the process ids again before it accepts the connection.
        QObject::connect(&_timer, &QTimer::timeout, [settled, match, refused] {
            if (const auto &client = match->current())
                settled->complete(TransportConnected {client->processId, client->generation});
            else if (*refused)
                settled->complete(TransportConnected {(*refused)->processId, (*refused)->generation});
            else
                settled->fail(std::make_exception_ptr(TimeoutError("Core transport connection timed out")));
        });
        _timer.start(limit);
    }
    ~ConnectionWaiter() { cancel(); }

    // The launched process is known: its connection is the one waited for.
    void expect(int64_t processId)
    {
        // Say the launched process is 812. If client 812 is connected, the wait completes with it;
        // if 812 came and left, the wait fails; if client 640 holds the pipe, it is refused and
        // the wait goes on; with no client at all, the wait simply goes on.
        if (_match->expect(processId)) {
            const CorePipeClient core = *_match->core();
            result->complete(TransportConnected {core.processId, core.generation});
        } else if (_match->coreLeft()) {
            result->fail(std::make_exception_ptr(StateError("Core connection ended before it was accepted")));
        } else if (_binding) {
            refuseStranger(*_match, *_refused, _binding->transport());
        }
    }

    void cancel()
    {
        // Runs twice for a waiter that startSession cancels, the second time from the destructor,
        // so each step must bear repeating. It does not settle `result`: nobody may start waiting
        // on it afterwards.
        _timer.stop();
        QObject::disconnect(_events);
        QObject::disconnect(_ended);
    }

    std::shared_ptr<OneShot<TransportConnected>> result;

private:
    // Drops the current client when it is known not to be the launched core;
    // on the next turn of the event loop, so that every listener has heard of
    // its connection before it hears of its end.
    static void refuseStranger(const CoreConnectionMatch &match, std::optional<CorePipeClient> &refused,
                               IpcCoreTransport *transport)
    {
        // Empty when there is no client, when the launched process is not known yet, or when the
        // client is the core itself.
        const auto stranger = match.stranger();
        if (!stranger)
            return;
        // Recorded before the client is dropped, because its departure empties the match's current
        // client and the timeout still has to name it.
        refused = stranger;
        const QString peer = stranger->processId ? QString::number(*stranger->processId) : QStringLiteral("null");
        CommonPrint::log(QStringLiteral("Core connection from process %1 is not the launched Core's; refused").arg(peer));
        // The transport may be replaced and deleted before the next turn: as the timer's context
        // it cancels the call, and the guarded pointer is checked as well. The generation is
        // captured now, since another client may be current by then.
        QTimer::singleShot(0, transport, [transport = QPointer<IpcCoreTransport>(transport), generation = stranger->generation] {
            if (transport)
                transport->rejectPeer(generation);
        });
    }

    std::shared_ptr<CoreConnectionMatch> _match;
    std::shared_ptr<std::optional<CorePipeClient>> _refused; // the last client refused
    QPointer<DesktopCoreTransportBinding> _binding;
    QMetaObject::Connection _events;
    QMetaObject::Connection _ended;
    QTimer _timer;
};

// Tells who has to stop the process of one start. Until `takenOver` the attempt is responsible for
// its lease; from then on the session is.
struct DesktopCoreLifecycle::StartAttempt {
    std::shared_ptr<CoreProcessLease> lease;
    bool takenOver = false;
    // Set when the release begins, not when it succeeds, so a release that failed is not tried a
    // second time by the same start.
    bool released = false;
};

DesktopCoreLifecycle::DesktopCoreLifecycle(std::shared_ptr<CoreLauncherResolver> resolver,
                                           CoreTransportFactory transportFactory, DesktopCoreTimeouts timeouts,
                                           CoreSessionIdSource sessionIds, QObject *parent)
    : QObject(parent), _transportFactory(std::move(transportFactory)), _resolver(std::move(resolver)),
      _timeouts(timeouts), _sessionIds(sessionIds ? std::move(sessionIds) : CoreSessionIdSource(createCoreSessionId)),
      _intentChanged(VoidCompletion::create())
{
    _binding = std::make_unique<DesktopCoreTransportBinding>(_transportFactory());
    // One subscription is enough for the whole life: a renewed transport is put into this same
    // binding with `replace`, and the binding itself is never exchanged.
    _transportSubscription = connect(_binding.get(), &DesktopCoreTransportBinding::event, this,
                                     &DesktopCoreLifecycle::handleTransportEvent);
}

DesktopCoreLifecycle::~DesktopCoreLifecycle()
{
    // The binding is a member and is destroyed after this body; an event it sent then would reach
    // a lifecycle that is already partly destroyed.
    disconnect(_transportSubscription);
}

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::start()
{
    // The command is queued as soon as start() is called, not when its task is awaited. After the
    // wait only the local `command` is used, so the answer does not depend on the lifecycle still
    // existing.
    auto command = submit(Target::running);
    co_return co_await command->get();
}

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::restart()
{
    auto command = submit(Target::restarted);
    co_return co_await command->get();
}

QCoro::Task<CoreLifecycleResult> DesktopCoreLifecycle::close()
{
    // Later calls share the first close. A second submit would be turned away with
    // "lifecycle_closed", because the first has set `_closing`.
    if (!_close)
        _close = submit(Target::closed);
    auto command = _close;
    co_return co_await command->get();
}

std::shared_ptr<OneShot<CoreLifecycleResult>> DesktopCoreLifecycle::submit(Target target)
{
    auto completion = OneShot<CoreLifecycleResult>::create();
    // A refused command takes no revision and leaves the latest intent alone, so it cannot disturb
    // the close in progress.
    if (_closing) {
        completion->fail(std::make_exception_ptr(
            DesktopCoreFailure(QStringLiteral("lifecycle_closed"), DesktopCorePhase::closed, _revisionCounter)));
        return completion;
    }
    // From here on no command can follow, so a close is always the last entry in the queue and the
    // last intent.
    if (target == Target::closed)
        _closing = true;
    const Intent intent {++_revisionCounter, target};
    _pending.push_back({intent, completion});
    _latest = intent;
    // The new signal is in place before the old one is completed: a wait that wakes inside
    // complete() finds the new `_latest` and an unsettled signal to race next, instead of the one
    // just used.
    auto previous = std::exchange(_intentChanged, VoidCompletion::create());
    previous->complete({});
    // The worker may run at once, inside this call, up to its first suspension, so the command has
    // to be queued and be the latest before this.
    ensureWorker();
    return completion;
}

void DesktopCoreLifecycle::ensureWorker()
{
    if (_workerRunning)
        return;
    // Set before the call because the coroutine starts running inside it, and a command submitted
    // from there must not start a second worker. Two workers would launch and stop cores side by
    // side.
    _workerRunning = true;
    workerMain(QPointer<DesktopCoreLifecycle>(this));
}

QCoro::Task<void> DesktopCoreLifecycle::workerMain(QPointer<DesktopCoreLifecycle> self)
{
    auto running = self->runWorker();
    co_await std::move(running);
    // The lifecycle may have been destroyed while the worker was suspended, so it is reached only
    // through the guarded pointer from here on.
    if (!self)
        co_return;
    self->_workerRunning = false;
    // A command submitted after the worker's loop ended but before the flag was cleared found the
    // flag still set and started nothing; this picks it up.
    if (!self->_pending.empty())
        self->ensureWorker();
}

QCoro::Task<void> DesktopCoreLifecycle::runWorker()
{
    QPointer<DesktopCoreLifecycle> self(this);
    while (self && !_pending.empty()) {
        // The core of a lost session is still being stopped. Going on would launch a second core
        // next to it. The local copy is needed because runCleanup resets the member before it
        // completes it.
        if (_cleanup) {
            auto cleanup = _cleanup;
            co_await cleanup->wait();
        }
        // Read after the wait above, and from the latest command, not the oldest: with start 1,
        // restart 2 and close 3 queued, the worker goes straight for 3.
        const Intent intent = _latest;
        std::exception_ptr error;
        try {
            auto reconciling = reconcile(intent);
            const Achievement achievement = co_await std::move(reconciling);
            // What was reached is measured against the latest target, which may be newer than
            // `intent`. If start 6 arrives while start 5 is launching, the one fresh core
            // satisfies both. If close 6 arrives instead, the start gives `idle`, nothing is
            // settled, and the next round does the close.
            const Target latest = _latest.target;
            const bool satisfied = (latest == Target::running
                                    && (achievement == Achievement::runningExisting
                                        || achievement == Achievement::runningFresh))
                                   || (latest == Target::restarted && achievement == Achievement::runningFresh)
                                   || (latest == Target::closed && achievement == Achievement::closed);
            // Commands that are not satisfied stay queued, so the loop comes round again with the
            // newer intent.
            if (satisfied)
                completeCommands(_latest);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error)
            continue;
        std::optional<DesktopCoreFailure> failed;
        try {
            std::rethrow_exception(error);
        } catch (const DesktopCoreFailure &known) {
            failed = known;
        } catch (...) {
            // An error without a code of its own is named after the phase the lifecycle is in now,
            // with the error itself kept as the cause.
            failed = DesktopCoreFailure(QStringLiteral("lifecycle_error"), phaseOf(_state), intent.revision);
            failed->setCause(error);
        }
        CommonPrint::log(QStringLiteral("Core lifecycle: ") + failed->text());
        // Only the failure of the latest intent becomes the visible state. With a newer start or
        // restart waiting, the commands up to the failed one fail but no failed state is
        // published, since the next round tries again.
        if (_latest.revision == intent.revision) {
            publish(DesktopCoreFailed {});
            failCommands(intent.revision, *failed);
        } else if (_latest.target != Target::closed) {
            failCommands(intent.revision, *failed);
        }
        // A newer close settles the commands before it when it completes.
    }
}

QCoro::Task<DesktopCoreLifecycle::Achievement> DesktopCoreLifecycle::reconcile(Intent intent)
{
    // Must come before anything that could launch. If this retry throws, the lease stays in
    // `_unconfirmedLease` and the next command tries it again; a close only makes the attempt and
    // goes on regardless.
    if (_unconfirmedLease) {
        auto lease = _unconfirmedLease;
        auto retry = stopUnconfirmedLease(lease, intent.target == Target::closed);
        co_await std::move(retry);
    }
    switch (intent.target) {
    case Target::closed: {
        if (_session) {
            const DesktopCoreSession session = *_session;
            auto stopping = stopSession(session, intent.revision, true);
            co_await std::move(stopping);
        }
        // The subscription goes first, so events caused by closing the binding no longer reach
        // handleTransportEvent.
        disconnect(_transportSubscription);
        auto closing = _binding->close();
        co_await std::move(closing);
        publish(DesktopCoreClosed {});
        // Set after the publish above, which would otherwise be silent: closed is the last state
        // that listeners hear.
        _streamsClosed = true;
        co_return Achievement::closed;
    }
    case Target::restarted:
    case Target::running: {
        // A running session satisfies a start; anything else is stopped first.
        if (intent.target == Target::running && _session && std::holds_alternative<DesktopCoreRunning>(_state))
            co_return Achievement::runningExisting;
        if (_session) {
            const DesktopCoreSession session = *_session;
            auto stopping = stopSession(session, intent.revision, _closing);
            co_await std::move(stopping);
        }
        // A close may have arrived during the stop. A newer start or restart leaves this true, and
        // the core started next serves it too.
        if (!wanted())
            co_return Achievement::idle;
        auto starting = startForIntent(intent);
        co_return co_await std::move(starting);
    }
    case Target::stopped:
        break;
    }
    co_return Achievement::idle;
}

QCoro::Task<DesktopCoreLifecycle::Achievement> DesktopCoreLifecycle::startForIntent(Intent intent)
{
    auto starting = startSession(intent.revision);
    const bool started = co_await std::move(starting);
    // False means that the start was given up because it is no longer wanted; a start that went
    // wrong throws instead.
    co_return started ? Achievement::runningFresh : Achievement::idle;
}

QCoro::Task<bool> DesktopCoreLifecycle::startSession(int64_t revision)
{
    const QString sessionId = _sessionIds();
    publish(DesktopCoreStarting {});
    auto attempt = std::make_shared<StartAttempt>();
    std::shared_ptr<ConnectionWaiter> waiter;
    std::exception_ptr error;
    bool success = false;
    try {
        auto preparing = ensureTransportReady();
        const bool ready = co_await std::move(preparing);
        if (ready) {
            auto resolving = _resolver->resolve();
            std::shared_ptr<CoreLauncher> launcher = co_await std::move(resolving);
            // A client that connected while the launcher was resolved (the
            // helper's readiness check takes its time) is no core of this
            // session: the transport is renewed without it, so that it
            // neither ends this start nor keeps the core from connecting.
            bool proceed = wanted();
            // Intents can change at every co_await, so `wanted()` is asked again after each one
            // that leads towards a launch or an accepted connection.
            if (proceed) {
                auto renewing = ensureTransportReady();
                proceed = co_await std::move(renewing);
            }
            if (proceed && wanted()) {
                // Listening starts before the launch, so a connection made
                // while the launcher is still at work is not missed; the
                // launch's own time counts against the connection window.
                waiter = std::make_shared<ConnectionWaiter>(_binding.get(), _timeouts.connect);
                // Read only after the last renewal, because the core has to be given the pipe of
                // the transport that is in use now.
                const QString address = _binding->transport()->pipeName();
                auto launching = launcher->start(address, sessionId);
                attempt->lease = co_await std::move(launching);
                // A helper lease carries the session id that the helper answered with, so it can
                // differ from the one asked for. The process is released first; if that fails, its
                // own error is thrown and this mismatch is not reported.
                if (attempt->lease->sessionId() != sessionId) {
                    {
                        auto releasing = releaseLease(attempt, revision);
                        co_await std::move(releasing);
                    }
                    throw failure(QStringLiteral("session_mismatch"), DesktopCorePhase::starting, revision, nullptr,
                                  attempt->lease.get());
                }
                // A close that arrived during the launch is no error: the new core is stopped,
                // `success` stays false and the worker turns to the close.
                if (!wanted()) {
                    {
                        auto releasing = releaseLease(attempt, revision);
                        co_await std::move(releasing);
                    }
                } else {
                    // The process id exists only now. A core that connected during the launch
                    // settles the waiter here at once.
                    waiter->expect(attempt->lease->pid());
                    auto waiting = waitForConnectionWhileWanted(waiter);
                    auto connected = co_await std::move(waiting);
                    if (!connected || !wanted()) {
                        {
                        auto releasing = releaseLease(attempt, revision);
                        co_await std::move(releasing);
                    }
                    } else if (!connected->processId || *connected->processId != attempt->lease->pid()) {
                        // Reached when the waiter's time ran out with another client at hand. With
                        // a lease for 812 and client 640, that client is rejected, the launched
                        // core is released, and the cause reads "Expected Core PID 812, connected
                        // 640".
                        _binding->rejectPeer(connected->generation);
                        {
                        auto releasing = releaseLease(attempt, revision);
                        co_await std::move(releasing);
                    }
                        const QString peer = connected->processId ? QString::number(*connected->processId)
                                                                  : QStringLiteral("null");
                        const auto cause = std::make_exception_ptr(StateError(
                            QStringLiteral("Expected Core PID %1, connected %2").arg(attempt->lease->pid()).arg(peer)));
                        throw failure(QStringLiteral("peer_pid_mismatch"), DesktopCorePhase::starting, revision,
                                      nullptr, attempt->lease.get(), connected->generation, cause);
                    } else if (!_binding->acceptPeer(connected->generation)) {
                        // The client left after the waiter had settled on it. This error ends up
                        // as the cause of a "start_failed", and the lease is released below.
                        throw StateError("Core connection ended before it was accepted");
                    } else {
                        DesktopCoreSession session {sessionId, attempt->lease, connected->generation};
                        // Session, watch and `takenOver` are all in place before the running state
                        // is published: a loss is handled only while the state is running, and
                        // then needs `_session` with the same id.
                        _session = session;
                        _watchedDisconnect = std::make_shared<SessionDisconnect>();
                        _watchedDisconnect->sessionId = sessionId;
                        _watchedDisconnect->generation = session.generation;
                        attempt->takenOver = true;
                        publish(DesktopCoreRunning {session});
                        success = true;
                    }
                }
            }
        }
    } catch (...) {
        // Kept for later, since the release below has to be awaited and co_await is not allowed in
        // a catch handler.
        error = std::current_exception();
    }
    // A failed launch that may have left its core running keeps that core's
    // lease as the unconfirmed one: the next start releases it before it
    // launches another.
    const auto leftover = attempt->lease ? nullptr : leftoverLease(error);
    if (leftover)
        _unconfirmedLease = leftover;
    // The waiter is finished on every path, including success; its timer and event handlers must
    // not act on later clients.
    if (waiter)
        waiter->cancel();
    if (!error)
        co_return success;
    std::exception_ptr releaseError;
    try {
        // Does nothing if the launch gave no lease or the lease was released above. So when a
        // release inside the try block has thrown, its error is the one kept in `error` and goes
        // on from here.
        auto releasing = releaseLease(attempt, revision);
        co_await std::move(releasing);
    } catch (...) {
        releaseError = std::current_exception();
    }
    // The release error wins over the start's own, because it says that a core may still be
    // running.
    if (releaseError)
        std::rethrow_exception(releaseError);
    if (isFailure(error))
        std::rethrow_exception(error);
    // Errors without a code are wrapped, and the original stays reachable as the cause:
    // launchOsError follows it to find the system's error number of a refused launch.
    throw failure(QStringLiteral("start_failed"), DesktopCorePhase::starting, revision, nullptr, nullptr, std::nullopt,
                  error);
}

QCoro::Task<void> DesktopCoreLifecycle::releaseLease(std::shared_ptr<StartAttempt> attempt, int64_t revision)
{
    if (!attempt->lease || attempt->takenOver || attempt->released)
        co_return;
    attempt->released = true;
    auto cleaning = cleanObsoleteLease(attempt->lease, revision);
    co_await std::move(cleaning);
}

QCoro::Task<bool> DesktopCoreLifecycle::ensureTransportReady()
{
    // A connected client without a session belongs to no accepted core, so its transport is
    // replaced as if it had failed.
    const DesktopTransportState state = _binding->state();
    if (state == DesktopTransportState::failed || state == DesktopTransportState::closed
        || (state == DesktopTransportState::connected && !_session)) {
        auto renewing = _binding->replace(_transportFactory());
        co_await std::move(renewing);
    }
    const DesktopTransportState current = _binding->state();
    if (current == DesktopTransportState::ready || current == DesktopTransportState::connected)
        co_return true;
    auto opening = VoidCompletion::create();
    // Opened once, outside the loop: a new intent only interrupts the waiting, never the opening.
    settleWith(_binding->open(), opening);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The clock runs across all rounds, so new commands do not extend the limit: with 5000 ms
        // allowed and a command after 2000 ms, the next round waits 3000 ms. The lower bound keeps
        // a late round from passing a negative time.
        const milliseconds left = std::max(0ms, _timeouts.open - milliseconds(clock.elapsed()));
        // Fetched anew each round, as submit replaces the signal; a settled one would end every
        // following race at once.
        auto signal = _intentChanged;
        auto race = firstSettled(opening, signal, std::optional<milliseconds>(left));
        const int first = co_await std::move(race);
        if (first == 0) {
            if (opening->error())
                std::rethrow_exception(opening->error());
            co_return true;
        }
        if (first < 0)
            throw TimeoutError("Core transport open timed out");
        // Only a close gives up here. After a newer start or restart the transport is still needed
        // and the wait continues.
        if (!wanted())
            co_return false;
    }
}

QCoro::Task<std::optional<TransportConnected>>
DesktopCoreLifecycle::waitForConnectionWhileWanted(std::shared_ptr<ConnectionWaiter> waiter)
{
    // No limit is given to the race because the waiter's own timer settles its result. An empty
    // return means that the core is no longer wanted.
    for (;;) {
        if (!wanted())
            co_return std::nullopt;
        auto signal = _intentChanged;
        auto result = waiter->result;
        auto race = firstSettled(result, signal);
        const int first = co_await std::move(race);
        if (first == 0) {
            if (result->error())
                std::rethrow_exception(result->error());
            co_return *result->value();
        }
    }
}

QCoro::Task<void> DesktopCoreLifecycle::stopSession(DesktopCoreSession session, int64_t revision, bool forced)
{
    // Published before the stop, so that the disconnect it causes meets a state other than running
    // and is not reported as a lost session.
    publish(DesktopCoreStopping {});
    // Taken before the stop as well, so that an end of the connection during the stop is recorded.
    auto disconnect = disconnectFor(session);
    std::exception_ptr error;
    try {
        auto stopping = session.lease->stop(_timeouts.stop);
        const CoreProcessStopResult result = co_await std::move(stopping);
        if (!result.exitConfirmed) {
            // The session is deliberately not cleared on this path: the next command finds it
            // still set and stops it again before starting another core.
            if (!forced)
                throw failure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, revision,
                              &session);
            clearSession(session);
            co_return;
        }
        // The process is gone, but the pipe's own event may still be waiting in the event loop;
        // one turn lets it arrive and spares a renewal of the transport.
        if (!disconnect->isCompleted()) {
            auto turn = nextTurn();
            auto ended = disconnect->ended;
            auto race = firstSettled(ended, turn);
            co_await std::move(race);
        }
        clearSession(session);
        if (disconnect->isCompleted())
            co_return;
        // No connection of the old process may linger on the pipe.
        if (!_closing) {
            // Not done once a close is submitted, which closes the whole binding anyway.
            auto renewing = _binding->replace(_transportFactory());
            co_await std::move(renewing);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return;
    // A forced stop swallows the error, so a failing stop cannot keep the lifecycle from closing.
    if (forced) {
        clearSession(session);
        co_return;
    }
    if (isFailure(error))
        std::rethrow_exception(error);
    throw failure(QStringLiteral("stop_failed"), DesktopCorePhase::stopping, revision, &session, nullptr, std::nullopt,
                  error);
}

QCoro::Task<void> DesktopCoreLifecycle::cleanObsoleteLease(std::shared_ptr<CoreProcessLease> lease, int64_t revision)
{
    auto stopping = stopLease(lease, _timeouts.stop);
    const auto [result, error] = co_await std::move(stopping);
    if (error) {
        // Keeping the lease makes the next reconcile retry the stop before it launches anything.
        // This throws even if a close has arrived: the worker then leaves the commands queued, and
        // its next round makes the forced retry.
        _unconfirmedLease = lease;
        throw failure(QStringLiteral("process_cleanup_failed"), DesktopCorePhase::stopping, revision, nullptr,
                      lease.get(), std::nullopt, error);
    }
    if (result->exitConfirmed) {
        if (_unconfirmedLease == lease)
            _unconfirmedLease.reset();
        co_return;
    }
    // The stop itself worked, but without proof of the exit the process has to be treated as
    // running.
    _unconfirmedLease = lease;
    throw failure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, revision, nullptr,
                  lease.get());
}

QCoro::Task<void> DesktopCoreLifecycle::stopUnconfirmedLease(std::shared_ptr<CoreProcessLease> lease, bool forced)
{
    auto stopping = stopLease(lease, _timeouts.stop);
    const auto [result, error] = co_await std::move(stopping);
    // With `forced` the lease is dropped whatever the stop gave. Otherwise only a confirmed exit
    // lets it go, and every other outcome leaves it in place and throws.
    if (forced || (result && result->exitConfirmed)) {
        if (_unconfirmedLease == lease)
            _unconfirmedLease.reset();
        co_return;
    }
    if (error)
        std::rethrow_exception(error);
    throw failure(QStringLiteral("process_exit_unconfirmed"), DesktopCorePhase::stopping, _latest.revision, nullptr,
                  lease.get());
}

std::shared_ptr<DesktopCoreLifecycle::SessionDisconnect>
DesktopCoreLifecycle::disconnectFor(const DesktopCoreSession &session)
{
    // The watch made at the start is reused, since it may already have recorded the end of the
    // connection; a new one would have missed it.
    if (_watchedDisconnect && _watchedDisconnect->sessionId == session.sessionId)
        return _watchedDisconnect;
    _watchedDisconnect = std::make_shared<SessionDisconnect>();
    _watchedDisconnect->sessionId = session.sessionId;
    _watchedDisconnect->generation = session.generation;
    return _watchedDisconnect;
}

void DesktopCoreLifecycle::clearSession(const DesktopCoreSession &session)
{
    // Compared by session id, so that clearing an old session leaves a newer one and its watch
    // untouched.
    if (_session && _session->sessionId == session.sessionId)
        _session.reset();
    if (_watchedDisconnect && _watchedDisconnect->sessionId == session.sessionId)
        _watchedDisconnect.reset();
}

void DesktopCoreLifecycle::handleTransportEvent(const DesktopTransportEvent &event)
{
    const auto *disconnected = std::get_if<TransportDisconnected>(&event);
    // Recorded before the check for a running state, because stopSession needs it while the state
    // is stopping.
    if (disconnected && _watchedDisconnect)
        _watchedDisconnect->record(disconnected->generation);
    const auto *running = std::get_if<DesktopCoreRunning>(&_state);
    if (!running)
        return;
    // A copy, because `running` points into `_state`, which publishing the failed state overwrites
    // while the session is still in use.
    const DesktopCoreSession session = running->session;
    if (disconnected) {
        if (disconnected->generation == session.generation)
            handleUnexpectedDisconnect(session, disconnected->error, QStringLiteral("unexpected_disconnect"));
    } else if (const auto *failedEvent = std::get_if<TransportFailed>(&event)) {
        // A failed transport takes the connection with it, so there is no generation to compare.
        handleUnexpectedDisconnect(session, failedEvent->error, QStringLiteral("transport_failed"));
    }
}

void DesktopCoreLifecycle::handleUnexpectedDisconnect(const DesktopCoreSession &session, std::exception_ptr cause,
                                                      const QString &code)
{
    // One loss is reported once: after the first event the session is cleared, and a second event
    // for it stops here.
    if (_cleanup || !_session || _session->sessionId != session.sessionId)
        return;
    clearSession(session);
    const DesktopCoreFailure lost =
        failure(code, DesktopCorePhase::running, _revisionCounter, &session, nullptr, std::nullopt, cause);
    CommonPrint::log(QStringLiteral("Core session lost: ") + lost.text());
    publish(DesktopCoreFailed {});
    if (!_streamsClosed)
        Q_EMIT failed(lost);
    // Set before runCleanup starts, which compares it with its own completion; the worker waits on
    // it before its next step. The lease is passed along because `_session` no longer holds it.
    _cleanup = VoidCompletion::create();
    runCleanup(QPointer<DesktopCoreLifecycle>(this), session.lease, _cleanup);
}

QCoro::Task<void> DesktopCoreLifecycle::runCleanup(QPointer<DesktopCoreLifecycle> self,
                                                   std::shared_ptr<CoreProcessLease> lease,
                                                   std::shared_ptr<VoidCompletion> done)
{
    // The stop does not need the lifecycle: the coroutine holds the lease itself, and uses ten
    // seconds if the lifecycle is already gone.
    auto stopping = stopLease(lease, self ? self->_timeouts.stop : 10'000ms);
    const auto [result, error] = co_await std::move(stopping);
    if (error)
        CommonPrint::log(QStringLiteral("Core cleanup failed: ") + errorText(error));
    const bool confirmed = result && result->exitConfirmed;
    if (self) {
        // A failed stop and an unconfirmed one count the same: the process may still run, so the
        // next reconcile takes it up.
        if (!confirmed)
            self->_unconfirmedLease = lease;
        if (self->_cleanup == done)
            self->_cleanup.reset();
    }
    // Completed after a failure too, or the worker would wait for ever, and only after the fields
    // above are set, so that a worker resumed here sees the unconfirmed lease.
    done->complete({});
}

void DesktopCoreLifecycle::completeCommands(const Intent &intent)
{
    const auto coalesce = [](Target a, Target b) {
        const auto starting = [](Target t) { return t == Target::running || t == Target::restarted; };
        return a == b || (starting(a) && starting(b));
    };
    std::vector<Pending> done;
    // Revisions only grow along the queue, so looking at the front is enough. The commands are
    // moved out before any is completed, because a caller resumed by complete() may submit a new
    // one.
    while (!_pending.empty() && _pending.front().intent.revision <= intent.revision) {
        done.push_back(std::move(_pending.front()));
        _pending.pop_front();
    }
    for (const Pending &command : done) {
        // With start 4 and restart 5 settled by revision 5, the restart is `applied` and the start
        // `coalesced`, as both wanted a running core. With start 4 and close 5, the start stays
        // `superseded`.
        CoreLifecycleOutcome outcome = CoreLifecycleOutcome::superseded;
        if (command.intent.revision == intent.revision)
            outcome = CoreLifecycleOutcome::applied;
        else if (coalesce(command.intent.target, intent.target))
            outcome = CoreLifecycleOutcome::coalesced;
        command.completion->complete(CoreLifecycleResult {outcome});
    }
}

void DesktopCoreLifecycle::failCommands(int64_t revision, const DesktopCoreFailure &failure)
{
    std::vector<Pending> done;
    while (!_pending.empty() && _pending.front().intent.revision <= revision) {
        done.push_back(std::move(_pending.front()));
        _pending.pop_front();
    }
    // Every command up to the revision gets the same failure, older ones included, since their
    // work was folded into the attempt that failed.
    for (const Pending &command : done)
        command.completion->fail(std::make_exception_ptr(failure));
}

void DesktopCoreLifecycle::publish(DesktopCoreState state)
{
    _state = std::move(state);
    if (!_streamsClosed)
        Q_EMIT stateChanged(_state);
}

bool DesktopCoreLifecycle::wanted() const
{
    // Asks about the latest command, not the one being worked on; this is how a close reaches a
    // start that is already under way.
    return _latest.target == Target::running || _latest.target == Target::restarted;
}

DesktopCoreFailure DesktopCoreLifecycle::failure(const QString &code, DesktopCorePhase phase, int64_t revision,
                                                 const DesktopCoreSession *session, const CoreProcessLease *lease,
                                                 std::optional<int64_t> generation, std::exception_ptr cause) const
{
    DesktopCoreFailure made(code, phase, revision);
    if (session) {
        made.session = session->sessionId;
        made.owner = session->owner();
        made.pid = session->pid();
        // A generation passed in wins over the session's own; without a session it is the only
        // source, as for the foreign client of a "peer_pid_mismatch".
        made.generation = generation ? generation : std::optional<int64_t>(session->generation);
    } else {
        if (lease) {
            made.session = lease->sessionId();
            made.owner = lease->owner();
            made.pid = lease->pid();
        }
        made.generation = generation;
    }
    // Called last, and also with a null cause, because it rebuilds the text from the fields set
    // above.
    made.setCause(std::move(cause));
    return made;
}
