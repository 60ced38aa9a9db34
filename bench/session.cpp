// Time from a core session's start() to running, started directly and through
// the helper (a build that accepts the stand-in core), beside floors measured
// in the same run: opening the pipe, spawning the stand-in core and accepting
// its connection, with nothing else around it (the direct start's floor);
// and that plus what a start through the helper cannot do without, one
// loopback HTTP round trip to a plain server and one SHA-256 of the core file
// (the helper start's floor). The ratios come from paired rounds of a start
// and its floor.

#include "core/desktop/core_lifecycle.h"
#include "core/desktop/core_session_id.h"
#include "core/desktop/native_bridge.h"
#include "platform/helper_port.h"

#include "drive_task.h"
#include "paired.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/sha256.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#ifdef VELNOR_SESSION_E2E_DIR

using namespace std::chrono_literals;

namespace {

void drive(QCoro::Task<void> task)
{
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    };
    auto running = wrapper();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QString pipeName()
{
    return QStringLiteral("\\\\.\\pipe\\VelnorCore_") + createCoreSessionId();
}

QString helperDir()
{
    return QStringLiteral(VELNOR_SESSION_E2E_DIR);
}

// One bare spawn and connect: opening the pipe, spawning the stand-in core
// and accepting its connection (timed), then ending both (untimed).
struct FloorConnection {
    std::unique_ptr<DesktopCoreTransportBinding> binding;
    std::unique_ptr<QProcess> core;
    bool accepted = false;

    void connect()
    {
        binding = std::make_unique<DesktopCoreTransportBinding>(std::make_unique<IpcCoreTransport>(pipeName()));
        drive(binding->open());
        accepted = false;
        QObject::connect(binding.get(), &DesktopCoreTransportBinding::event, binding.get(),
                         [this](const DesktopTransportEvent &event) {
                             if (const auto *connected = std::get_if<TransportConnected>(&event))
                                 accepted = binding->acceptPeer(connected->generation);
                         });
        core = std::make_unique<QProcess>();
        core->start(helperDir() + QStringLiteral("/VelnorCore"), {binding->transport()->pipeName()});
        core->waitForStarted();
        while (!accepted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    void release()
    {
        core->kill();
        core->waitForFinished();
        core.reset();
        drive(binding->close());
        binding.reset();
    }
};

// A plain HTTP server on the loopback address: a thread that answers every
// request with a short fixed reply and closes the connection.
class PlainHttpServer {
public:
    PlainHttpServer()
    {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr *>(&address), &length);
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    ~PlainHttpServer()
    {
        _stopping = true;
        ::shutdown(_listener, SHUT_RDWR);
        ::close(_listener);
        _thread.join();
    }
    // One request on a new connection, its reply read to the end.
    void roundTrip() const
    {
        const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(_port);
        ::connect(peer, reinterpret_cast<sockaddr *>(&address), sizeof address);
        const char request[] = "POST /start HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                               "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
        ::send(peer, request, sizeof request - 1, MSG_NOSIGNAL);
        char buffer[1024];
        while (::recv(peer, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(peer);
    }

private:
    void serve()
    {
        while (!_stopping) {
            const int peer = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                continue;
            std::string head;
            char buffer[1024];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                head.append(buffer, static_cast<std::size_t>(got));
            }
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                 "Connection: close\r\n\r\n{}";
            ::send(peer, reply, sizeof reply - 1, MSG_NOSIGNAL);
            ::shutdown(peer, SHUT_WR);
            ::close(peer);
        }
    }

    int _listener = -1;
    std::uint16_t _port = 0;
    std::atomic<bool> _stopping = false;
    std::thread _thread;
};

// One SHA-256 of the core file, read in large blocks.
void hashCoreFile()
{
    QFile file(helperDir() + QStringLiteral("/VelnorCore"));
    file.open(QIODevice::ReadOnly);
    platform::Sha256 hash;
    std::vector<char> buffer(1 << 20);
    for (qint64 got; (got = file.read(buffer.data(), qint64(buffer.size()))) > 0;)
        hash.update(buffer.data(), static_cast<std::size_t>(got));
    benchmark::DoNotOptimize(hash.finish());
}

// The helper start's floor: a bare spawn and connect, one loopback HTTP
// round trip and one SHA-256 of the core file.
struct HelperFloor {
    PlainHttpServer server;
    FloorConnection connection;

    void connect()
    {
        server.roundTrip();
        hashCoreFile();
        connection.connect();
    }
    void release() { connection.release(); }
};

void BM_Floor_SpawnAndConnect(benchmark::State &state)
{
    FloorConnection floor;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        floor.connect();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        floor.release();
    }
}

// One lifecycle: made (untimed), started until running (timed), checked and
// closed (untimed).
struct SessionStart {
    std::shared_ptr<CoreLauncherResolver> resolver;
    CoreProcessOwner expected;
    std::unique_ptr<DesktopCoreLifecycle> lifecycle = {};
    bool unexpected = false;

    void prepare()
    {
        const QString pipe = pipeName();
        lifecycle = std::make_unique<DesktopCoreLifecycle>(resolver, [pipe] { return std::make_unique<IpcCoreTransport>(pipe); });
    }
    void start() { drive(lifecycle->start()); }
    void finish()
    {
        if (!lifecycle->session() || lifecycle->session()->owner() != expected)
            unexpected = true;
        drive(lifecycle->close());
        lifecycle.reset();
    }
};

// One lifecycle per iteration; only start() to running is timed.
void runSessions(benchmark::State &state, const std::shared_ptr<CoreLauncherResolver> &resolver,
                 CoreProcessOwner expected)
{
    SessionStart session{resolver, expected};
    for (auto _ : state) {
        session.prepare();
        QElapsedTimer clock;
        clock.start();
        session.start();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        session.finish();
        if (session.unexpected)
            state.SkipWithError("the core was not started the expected way");
    }
}

void BM_Floor_HelperStart(benchmark::State &state)
{
    HelperFloor floor;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        floor.connect();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        floor.release();
    }
}

// Session starts beside their floor in paired rounds.
template <class Floor>
void pairWithFloor(benchmark::State &state, const char *name, const char *floorName,
                   const std::shared_ptr<CoreLauncherResolver> &resolver, CoreProcessOwner expected)
{
    SessionStart session{resolver, expected};
    Floor floor;
    paired::run(state, name, floorName,
                {.prepare = [&] { session.prepare(); }, .work = [&] { session.start(); }, .finish = [&] { session.finish(); }},
                {.work = [&] { floor.connect(); }, .finish = [&] { floor.release(); }},
                {.pairs = 30, .minRoundSeconds = 0, .cpu = false});
    if (session.unexpected)
        state.SkipWithError("the core was not started the expected way");
}

HelperClient::Providers helperProviders()
{
    HelperClient::Providers providers;
    providers.port = [] { return platform::readHelperPort(); };
    providers.helperPath = [] { return helperDir() + QStringLiteral("/VelnorHelperService"); };
    providers.coreSha256 = [] {
        QFile file(helperDir() + QStringLiteral("/VelnorCore"));
        file.open(QIODevice::ReadOnly);
        return std::optional<QString>(
            QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
    };
    return providers;
}

// Starts the core directly: no helper runs, so the resolver's check finds no
// published port.
struct DirectSetup {
    HelperClient client{helperProviders()};
    std::shared_ptr<HelperLauncherResolver> resolver = std::make_shared<HelperLauncherResolver>(
        std::make_shared<DirectCoreLauncher>(helperDir() + QStringLiteral("/VelnorCore")),
        std::make_shared<HelperLauncher>(client), [this] { return client.readiness({}, false); });
};

// Starts the core through a running helper.
struct HelperSetup {
    QProcess service;
    HelperClient client{helperProviders()};
    std::shared_ptr<HelperLauncherResolver> resolver = std::make_shared<HelperLauncherResolver>(
        std::make_shared<DirectCoreLauncher>(helperDir() + QStringLiteral("/VelnorCore")),
        std::make_shared<HelperLauncher>(client), [this] { return client.readiness(); });

    // Whether the helper published its port (it needs root here).
    bool start()
    {
        service.start(helperDir() + QStringLiteral("/VelnorHelperService"),
                      {QStringLiteral("--owner-sid"), QStringLiteral("S-1-22-1-%1").arg(::geteuid())});
        service.waitForStarted();
        QElapsedTimer waited;
        waited.start();
        while (!platform::readHelperPort() && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return platform::readHelperPort().has_value();
    }
    ~HelperSetup()
    {
        service.terminate();
        service.waitForFinished();
    }
};

void BM_Session_Direct(benchmark::State &state)
{
    DirectSetup direct;
    runSessions(state, direct.resolver, CoreProcessOwner::direct);
}

void BM_Session_ThroughHelper(benchmark::State &state)
{
    HelperSetup helper;
    if (!helper.start()) {
        state.SkipWithError("the helper did not publish its port (it needs root here)");
        return;
    }
    runSessions(state, helper.resolver, CoreProcessOwner::helper);
}

void BM_Session_DirectPaired(benchmark::State &state)
{
    DirectSetup direct;
    pairWithFloor<FloorConnection>(state, "BM_Session_Direct", "BM_Floor_SpawnAndConnect", direct.resolver,
                                   CoreProcessOwner::direct);
}

void BM_Session_ThroughHelperPaired(benchmark::State &state)
{
    HelperSetup helper;
    if (!helper.start()) {
        state.SkipWithError("the helper did not publish its port (it needs root here)");
        return;
    }
    pairWithFloor<HelperFloor>(state, "BM_Session_ThroughHelper", "BM_Floor_HelperStart", helper.resolver,
                               CoreProcessOwner::helper);
}

} // namespace

BENCHMARK(BM_Floor_SpawnAndConnect)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_HelperStart)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Session_Direct)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Session_ThroughHelper)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Session_DirectPaired)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Session_ThroughHelperPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

#endif

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#ifndef VELNOR_SESSION_E2E_DIR
    std::puts("bench_session: needs the stand-in core and the helper (a build with tests on Linux)");
    return 0;
#endif
    QTemporaryDir runtime;
    qputenv("VELNOR_HELPER_RUNTIME_DIR", runtime.filePath(QStringLiteral("runtime")).toUtf8());
    drive(NativeBridge::instance().init());
    return paired::main(argc, argv);
}
