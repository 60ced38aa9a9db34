/*
 * Scripts the process and pipe side of a core session so lifecycle commands run without real
 * processes. Opening a transport adds a fake server to the shared Pipes, and a launch then
 * schedules a client on the newest of those servers. A confirmed stop of the lease ends that
 * client's connection. Gates hold a step until the test completes them.
 */
#include "lifecycle_fakes.h"

namespace session_testing {

namespace {

QCoro::Task<void> record(QCoro::Task<CoreLifecycleResult> command, std::shared_ptr<Outcome> outcome)
{
    try {
        const CoreLifecycleResult result = co_await std::move(command);
        outcome->result = result.outcome;
    } catch (const DesktopCoreFailure &failure) {
        // Other exception types are not recorded: done then stays false and a test polling it runs
        // into its time limit.
        outcome->failureCode = failure.code();
        outcome->failure = failure;
    }
    // Set last, so a poller that sees done also sees the result or failure.
    outcome->done = true;
}

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration)
{
    auto gate = VoidCompletion::create();
    co_await gate->wait(duration);
}

} // namespace

QCoro::Task<std::shared_ptr<IpcServer>> bindFake(std::shared_ptr<Pipes> pipes, QString name)
{
    Q_UNUSED(name);
    if (pipes->openGate) {
        // The local copy keeps the gate alive across the wait even if the test replaces the field.
        auto gate = pipes->openGate;
        co_await gate->wait();
    }
    auto server = std::make_shared<FakeIpcServer>();
    pipes->servers.push_back(server);
    co_return server;
}

CoreTransportFactory fakeTransports(std::shared_ptr<Pipes> pipes)
{
    return [pipes] {
        ++pipes->transports;
        return std::make_unique<IpcCoreTransport>(QStringLiteral("\\\\.\\pipe\\VelnorCore_test"),
                                                  [pipes](const QString &name) { return bindFake(pipes, name); });
    };
}

QCoro::Task<CoreProcessStopResult> FakeLease::stop(std::chrono::milliseconds limit)
{
    ++stops;
    limits.push_back(limit);
    CoreProcessStopResult result {true, true};
    if (!results.empty()) {
        result = results.front();
        results.pop_front();
    }
    // Clearing the callback before calling it makes it run once. With one unconfirmed result
    // scripted, the first stop leaves it in place and the second runs it.
    if (result.exitConfirmed && onExit)
        std::exchange(onExit, nullptr)();
    co_return result;
}

QCoro::Task<std::shared_ptr<CoreLauncher>> FakeLauncher::resolve()
{
    if (resolveGate) {
        auto gate = resolveGate;
        co_await gate->wait();
    }
    // The empty deleter leaves ownership with the test, so the launcher must outlive this pointer.
    co_return std::shared_ptr<CoreLauncher>(this, [](CoreLauncher *) {});
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> FakeLauncher::start(QString address, QString sessionId)
{
    addresses.push_back(address);
    sessionIds.push_back(sessionId);
    if (launchGate) {
        auto gate = launchGate;
        co_await gate->wait();
    }
    if (launchTime.count() > 0)
    {
        auto waiting = sleepFor(launchTime);
        co_await std::move(waiting);
    }
    if (duringLaunch)
        duringLaunch();
    const uint32_t pid = ++_nextPid;
    auto lease = std::make_shared<FakeLease>(leaseSessionId.isEmpty() ? sessionId : leaseSessionId, pid);
    // Takes the whole script, so later leases fall back to confirmed stops.
    lease->results = std::exchange(stopResults, {});
    leases.push_back(lease);
    if (failsLeavingCore)
        throw HelperStartLeftover(HelperException(QStringLiteral("transportError"), QStringLiteral("no answer")),
                                  lease);
    if (connects) {
        const std::optional<uint32_t> peer = connectAs ? connectAs : std::optional<uint32_t>(pid);
        // Needs a server already bound, as back() on an empty vector is undefined.
        std::weak_ptr<FakeIpcServer> server = _pipes->servers.back();
        // Deferred to the event loop, so the lease can be returned before its client connects.
        QTimer::singleShot(0, [server, peer] {
            if (auto alive = server.lock())
                alive->connected(peer);
        });
        lease->onExit = [server] {
            if (auto alive = server.lock())
                alive->disconnected();
        };
    }
    co_return lease;
}

std::shared_ptr<Outcome> track(QCoro::Task<CoreLifecycleResult> command)
{
    auto outcome = std::make_shared<Outcome>();
    record(std::move(command), outcome);
    return outcome;
}

} // namespace session_testing
