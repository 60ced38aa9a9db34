#pragma once
// Injected pieces for driving a core session lifecycle in milliseconds: pipe
// servers whose clients the test connects, and launchers whose leases it scripts.

#include "core/desktop/core_lifecycle.h"

#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace session_testing {

// Numbers its clients as the native server does and turns away sends that
// name a client other than the connected one.
class FakeIpcServer : public IpcServer {
public:
    void listen() override {}
    qsizetype send(uint64_t connection, const QList<IpcMessage> &messages) override
    {
        if (!isConnected(connection))
            throw IpcClientGone("the client has gone");
        for (const IpcMessage &message : messages)
            sent.push_back(message.data);
        return messages.size();
    }
    void withdraw(const QList<uint64_t> &) override {}
    bool isConnected(uint64_t connection) override { return clientConnected && connection == client; }
    void dropClient(uint64_t connection) override
    {
        if (!isConnected(connection))
            return;
        ++drops;
        disconnected();
    }
    QCoro::Task<void> close() override
    {
        ++closes;
        co_return;
    }
    void connected(std::optional<uint32_t> pid)
    {
        clientConnected = true;
        Q_EMIT event({IpcEventKind::connected, pid, {}, {}, ++client});
    }
    void disconnected(std::optional<QString> error = std::nullopt)
    {
        clientConnected = false;
        Q_EMIT event({IpcEventKind::disconnected, {}, {}, error, client});
    }
    void fail(const QString &error) { Q_EMIT event({IpcEventKind::failed, {}, {}, error}); }

    bool clientConnected = false;
    uint64_t client = 0;
    int drops = 0;
    int closes = 0;
    std::vector<QByteArray> sent;
};

// Every transport the lifecycle made, and a gate that holds their opening.
struct Pipes {
    std::vector<std::shared_ptr<FakeIpcServer>> servers;
    std::shared_ptr<VoidCompletion> openGate; // when set, binding waits for it
    int transports = 0;

    FakeIpcServer &current() { return *servers.back(); }
};

QCoro::Task<std::shared_ptr<IpcServer>> bindFake(std::shared_ptr<Pipes> pipes, QString name);
CoreTransportFactory fakeTransports(std::shared_ptr<Pipes> pipes);

// A lease whose stops give scripted results (confirmed by default).
class FakeLease : public CoreProcessLease {
public:
    FakeLease(QString sessionId, int64_t pid) : _sessionId(std::move(sessionId)), _pid(pid) {}
    CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
    int64_t pid() const override { return _pid; }
    QString sessionId() const override { return _sessionId; }
    QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds limit) override;

    std::deque<CoreProcessStopResult> results; // consumed one per stop
    std::vector<std::chrono::milliseconds> limits;
    // Called when a stop confirms the exit (the core's pipe connection ends).
    std::function<void()> onExit;
    int stops = 0;

private:
    QString _sessionId;
    int64_t _pid;
};

// Launches fake cores; by default each one connects with its own pid on the
// next turn of the event loop.
class FakeLauncher : public CoreLauncher, public CoreLauncherResolver {
public:
    explicit FakeLauncher(std::shared_ptr<Pipes> pipes) : _pipes(std::move(pipes)) {}
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override;
    QCoro::Task<std::shared_ptr<CoreLauncher>> resolve() override;

    std::shared_ptr<VoidCompletion> resolveGate;    // when set, resolving waits for it
    std::shared_ptr<VoidCompletion> launchGate;     // when set, the launch waits for it
    std::chrono::milliseconds launchTime {0};       // how long a launch takes
    bool connects = true;                           // whether the core connects
    std::optional<uint32_t> connectAs;              // a pid other than the lease's
    std::deque<CoreProcessStopResult> stopResults;  // handed to the next lease
    QString leaseSessionId;                         // when set, the lease reports it
    bool failsLeavingCore = false;                  // the launch fails, leaving a lease behind
    std::function<void()> duringLaunch;             // runs before the lease is given

    std::vector<std::shared_ptr<FakeLease>> leases;
    std::vector<QString> addresses;
    std::vector<QString> sessionIds;

private:
    std::shared_ptr<Pipes> _pipes;
    uint32_t _nextPid = 4000;
};

// The outcome of one command, recorded as it settles.
struct Outcome {
    bool done = false;
    std::optional<CoreLifecycleOutcome> result;
    QString failureCode;
    std::optional<DesktopCoreFailure> failure;
};

std::shared_ptr<Outcome> track(QCoro::Task<CoreLifecycleResult> command);

} // namespace session_testing
